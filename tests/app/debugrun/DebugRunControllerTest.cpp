// The debug run as the window offers it, without the window: the run session, the debug
// panel and the editor tied by the controller, on the real engine with the real Xdebug.
#include "app/debugrun/DebugRunController.h"
#include "app/debug/DebugPanel.h"
#include "app/run/RecordingPage.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "app/support/RealEngine.h"
#include "app/support/WorkingFolder.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"
#include "server/PageServer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace zelto;
using Command = DebugPanel::Command;

// A call inside the script's top level: lines 2 and 3 run in twice(), 7 calls it.
const char *const CallingScript = "function twice($n) {\n"
                                  "    $m = $n * 2;\n"
                                  "    return $m;\n"
                                  "}\n"
                                  "$a = 21;\n"
                                  "echo 'one ';\n"
                                  "$b = twice($a);\n"
                                  "echo 'two ', $b;\n";

// The text is read through the row's sibling in the given column, so an index found in column 0
// serves for the whole row. It comes back as std::string, which gtest prints readably when a
// comparison fails.
std::string cell(const QAbstractItemModel &model, const QModelIndex &index, int column)
{
    return model.data(index.siblingAtColumn(column)).toString().toStdString();
}

// The row of the top-level value named `name`; invalid without one.
QModelIndex rowNamed(const QAbstractItemModel &model, const QString &name)
{
    // Without a parent, rowCount() counts the top level alone: the children of an opened array are
    // not searched.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row, 0)).toString() == name)
            return model.index(row, 0);
    }
    return {};
}

// The run waits in event loops of its own: startDebugRun() returns once the run has ended, and
// what a test does at a pause happens inside that call. So a test hands its steps to atPauses()
// first, starts the run, and checks the end state in the lines after it.
class DebugRunControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRealEngineWithoutExtensions(); }

    void SetUp() override
    {
        // A failed ASSERT in SetUp() keeps gtest from running the test's body, so no test goes on
        // without the bridge.
        ASSERT_TRUE(isBridgeLoaded());
        over.resize(600, 400);
        over.show();
        editor.resize(400, 300);
        // The text most tests run; one that needs other lines replaces it before it starts the
        // run.
        editor.setTextBytes(CallingScript);
        connect();
    }

    // Each step runs at the next pause, in turn, once the pause is shown (its variables
    // too); a pause with no step left continues.
    void atPauses(std::deque<std::function<void()>> steps) { steps_ = std::move(steps); }

    // Waits (inside the paused run) until the panel has been given the variables of the
    // pause: the ones of the pause before stay up until then.
    bool variablesShown(int seenBefore)
    {
        // qWaitFor() handles events while it waits, so the debugger's answers can arrive while the
        // script is held. The count is compared with the one taken at the pause, not with zero,
        // because earlier pauses have raised it already.
        return QTest::qWaitFor([&] { return variablesSeen_ > seenBefore; }, 10000);
    }

    // The last page's output: after two runs it is the second one's, and during a pause it is what
    // has been written so far.
    std::string body() const { return page.pages.empty() ? std::string() : page.pages.back()->body; }

    WorkingFolder working;
    QWidget over;
    PageServer server;
    RecordingPage page;
    PhpEditor editor;
    DebugPanel panel;
    // The text is given as a function, so the session gets what the editor holds when it asks, not
    // what it held when the fixture was built. The members used here and by the controller are
    // declared above them and are therefore destroyed after them.
    RunSession run{&over, server, page, [this] { return editor.textString(); }};
    DebugRunController controller{run, editor, panel};
    int pauses = 0;

private:
    void connect()
    {
        // Counted apart from the pauses, since the variables come after the pause is shown, and
        // come again when another frame is selected.
        QObject::connect(&controller.session(), &debugger::DebugSession::variablesShown, &controller,
                         [this] { ++variablesSeen_; });
        QObject::connect(&controller, &DebugRunController::pausedShown, &controller, [this] {
            ++pauses;
            // Taken as the pause is shown, before control goes back to the event loop. Taken
            // inside the timer's function, it could already include this pause's variables, and
            // the wait would then run to its 10 s limit.
            const int seenBefore = variablesSeen_;
            // The step runs from the event loop, after the signal's handlers have returned, so a
            // command that resumes the run is not triggered in the middle of the pause being
            // announced.
            QTimer::singleShot(0, &controller, [this, seenBefore] {
                // Missing variables are recorded as a failure without leaving the function, so the
                // step still runs and can resume the script.
                if (!variablesShown(seenBefore))
                    ADD_FAILURE() << "no variables at pause " << pauses;
                // A pause the test did not expect cannot hang it: the run goes on, and the wrong
                // count in `pauses` shows it afterwards.
                if (steps_.empty()) {
                    panel.action(Command::Continue)->trigger();
                    return;
                }
                // Taken out of the queue before it is called: a step may resume the run and wait
                // on events, and a pause reached meanwhile must find the next step in front, not
                // this one again.
                const auto step = std::move(steps_.front());
                steps_.pop_front();
                step();
            });
        });
    }

    std::deque<std::function<void()>> steps_;
    int variablesSeen_ = 0;
};

TEST_F(DebugRunControllerTest, APauseShowsItsLineFramesAndVariablesAndTheRunEndsAsAnyRun)
{
    QSignalSpy started(&controller, &DebugRunController::debugRunStarted);
    QSignalSpy ended(&controller, &DebugRunController::debugRunEnded);
    QSignalSpy ran(&run, &RunSession::scriptRan);
    QSignalSpy cost(&run, &RunSession::costChanged);
    editor.toggleBreakpoint(2);
    atPauses({
        [&] {
            EXPECT_TRUE(controller.isPaused());
            EXPECT_EQ(editor.pausedLine(), 2);
            EXPECT_TRUE(panel.isPaused());
            EXPECT_TRUE(panel.action(Command::StepOver)->isEnabled());
            const QVector<debugger::StackFrame> frames = panel.frames();
            ASSERT_EQ(frames.size(), 2);
            EXPECT_EQ(frames[0].function, QStringLiteral("twice"));
            EXPECT_EQ(frames[1].function, QStringLiteral("{main}"));
            EXPECT_EQ(frames[1].line, 7);
            const QModelIndex n = rowNamed(*panel.variablesModel(), QStringLiteral("$n"));
            ASSERT_TRUE(n.isValid());
            EXPECT_EQ(cell(*panel.variablesModel(), n, ValueTreeModel::ValueColumn), "21");
            EXPECT_EQ(cell(*panel.variablesModel(), n, ValueTreeModel::TypeColumn), "int");

            // The caller's frame: its line in the editor, its variables in the panel.
            panel.selectFrame(1);
            // The frame and its line change within selectFrame() itself. The variables have to be
            // asked of the debugger, hence the wait below.
            EXPECT_EQ(controller.shownFrame(), 1);
            EXPECT_EQ(editor.pausedLine(), 7);
            // $a exists in {main} alone, so its row shows that the new frame's variables have
            // arrived. $n belongs to twice() and must be gone by then: the list is replaced, not
            // added to.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return rowNamed(*panel.variablesModel(), QStringLiteral("$a")).isValid(); }, 10000));
            EXPECT_FALSE(rowNamed(*panel.variablesModel(), QStringLiteral("$n")).isValid());
            // The caller's frame is selected, yet the step is counted from where the script
            // stands: it leaves twice(), not {main}, which would end the run.
            panel.action(Command::StepOut)->trigger();
            // Resumed: no line is paused at and the steps wait for the next pause.
            EXPECT_EQ(editor.pausedLine(), 0);
            EXPECT_FALSE(panel.action(Command::StepOver)->isEnabled());
        },
        [&] {
            // Out of twice(): the caller's next statement, with the innermost frame shown.
            EXPECT_EQ(editor.pausedLine(), 8);
            // Frame 1 was selected at the pause before; a new pause does not keep that selection.
            EXPECT_EQ(controller.shownFrame(), 0);
            EXPECT_EQ(panel.frames().size(), 1);
            const QModelIndex b = rowNamed(*panel.variablesModel(), QStringLiteral("$b"));
            ASSERT_TRUE(b.isValid());
            EXPECT_EQ(cell(*panel.variablesModel(), b, ValueTreeModel::ValueColumn), "42");
            EXPECT_EQ(body(), "one ") << "the output so far";
            panel.action(Command::Continue)->trigger();
        },
    });
    // Returns after both steps above have run and the script has ended.
    controller.startDebugRun();

    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(controller.isDebugging());
    EXPECT_EQ(editor.pausedLine(), 0);
    EXPECT_EQ(panel.stackModel()->rowCount(), 0);
    EXPECT_EQ(panel.variablesModel()->rowCount(), 0);
    EXPECT_FALSE(panel.isPaused());
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(body(), "one two 42");
    EXPECT_TRUE(page.pages[0]->finished);
    // One scriptRan and one costChanged for the whole run, however often it paused.
    EXPECT_EQ(ran.size(), 1);
    EXPECT_EQ(cost.size(), 1);
    // The time spent in pauses must not bring up the window of a run that takes long.
    EXPECT_FALSE(run.background().windowWasShown());
    EXPECT_EQ(editor.breakpoints().size(), 1) << "the breakpoints stay";
}

TEST_F(DebugRunControllerTest, EachDebugRunListensOnlyWhileItIsOnUnderAKeyOfItsOwn)
{
    debugger::DebugSession &session = controller.session();
    EXPECT_FALSE(session.isListening()) << "no debug run yet";
    editor.toggleBreakpoint(2);
    QStringList keys;
    // The key has to be read during the pause, since it is empty again once the run is over.
    const auto keyAtPause = [&] {
        keys << session.ideKey();
        panel.action(Command::Continue)->trigger();
    };
    // `run` is the number of the pass here and hides the fixture's session. The step is given anew
    // in each pass, because a pause uses it up.
    for (int run = 0; run < 2; ++run) {
        atPauses({keyAtPause});
        controller.startDebugRun();
        EXPECT_FALSE(session.isListening()) << "after run " << run;
        EXPECT_TRUE(session.ideKey().isEmpty()) << "after run " << run;
    }
    // The fixture's count goes on over both runs, one pause in each.
    EXPECT_EQ(pauses, 2);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_FALSE(keys[0].isEmpty());
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(body(), "one two 42");
}

TEST_F(DebugRunControllerTest, RunToTheCaretAndBreakpointsSetDuringAPause)
{
    // No breakpoint: the run stops first at the caret's line.
    editor.setCursorPosition(5, 0); // line 6
    atPauses({
        [&] {
            EXPECT_EQ(editor.pausedLine(), 6);
            // During a pause the run goes on to the caret's new line.
            editor.setCursorPosition(6, 0);
            // With a run paused, this resumes it; the same call below, with none on, starts one.
            controller.runToCaret();
        },
        [&] {
            EXPECT_EQ(editor.pausedLine(), 7);
            // A breakpoint set now, inside the call, is the next stop.
            editor.toggleBreakpoint(3);
            panel.action(Command::Continue)->trigger();
        },
        [&] {
            EXPECT_EQ(editor.pausedLine(), 3);
            EXPECT_EQ(panel.frames().first().function, QStringLiteral("twice"));
            // Cleared during the pause: the next run passes it by.
            editor.toggleBreakpoint(3);
            panel.action(Command::Continue)->trigger();
        },
    });
    controller.runToCaret();
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(body(), "one two 42");

    // The caret's line was used up by that run; the breakpoints are none now.
    pauses = 0;
    controller.startDebugRun();
    EXPECT_EQ(pauses, 0);
    ASSERT_EQ(page.pages.size(), 2u);
    EXPECT_EQ(body(), "one two 42") << "a debug run without breakpoints runs to its end";
}

TEST_F(DebugRunControllerTest, StopFromThePanelEndsTheRunAsStopDoes)
{
    QSignalSpy ended(&controller, &DebugRunController::debugRunEnded);
    editor.toggleBreakpoint(8);
    atPauses({[&] { panel.action(Command::Stop)->trigger(); }});
    controller.startDebugRun();

    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(run.background().stopWasRequested());
    // rfind() with position 0 can match only at the start, so this asks whether the body begins
    // with "one ".
    EXPECT_EQ(body().rfind("one ", 0), 0u) << body();
    EXPECT_EQ(body().find("two"), std::string::npos) << body();
    // The notice that the user stopped the script is part of the page, after the output written
    // before the stop.
    EXPECT_NE(body().find("Скрипт остановлен пользователем"), std::string::npos) << body();
    EXPECT_EQ(editor.pausedLine(), 0);
    EXPECT_EQ(panel.stackModel()->rowCount(), 0);
}

TEST_F(DebugRunControllerTest, WatchesAndPagesOfChildrenReachThePanel)
{
    editor.setTextBytes("$list = range(1, 150);\n$x = 5;\necho count($list);\n");
    editor.toggleBreakpoint(3);
    // Set before the run, so they are evaluated at its first pause: $x * 2 gives 10, while
    // intdiv(1, 0) throws in PHP and its row is marked as failed without harming the run.
    panel.setWatches({QStringLiteral("$x * 2"), QStringLiteral("intdiv(1, 0)")});
    atPauses({[&] {
        ValueTreeModel &watches = *panel.watchesModel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell(watches, watches.index(0, 0), 2) == "10"; }, 10000))
            << cell(watches, watches.index(0, 0), 2);
        EXPECT_EQ(watches.rowKind(watches.index(1, 0)), ValueTreeModel::RowKind::Failed);

        // A watch added during the pause is evaluated at once.
        panel.addWatch(QStringLiteral("count($list)"));
        // The new watch is third, after the two set above, so its row is 2.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cell(watches, watches.index(2, 0), 2) == "150"; }, 10000));

        // The array opens a page of 100 at a time, the rest behind "…ещё".
        ValueTreeModel &variables = *panel.variablesModel();
        const QModelIndex list = rowNamed(variables, QStringLiteral("$list"));
        ASSERT_TRUE(list.isValid());
        // What a view does when the user opens the row; the children arrive later through the
        // debugger.
        variables.fetchMore(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return variables.rowCount(list) > 0; }, 10000));
        // 100 elements and the row that stands for the rest, which is therefore row 100.
        ASSERT_EQ(variables.rowCount(list), 101);
        EXPECT_EQ(cell(variables, variables.index(0, 0, list), 2), "1");
        const QModelIndex more = variables.index(100, 0, list);
        EXPECT_EQ(variables.rowKind(more), ValueTreeModel::RowKind::More);
        variables.requestMore(more);
        // The remaining 50 elements take the place of that row: 150 rows, not 151.
        ASSERT_TRUE(QTest::qWaitFor([&] { return variables.rowCount(list) == 150; }, 10000))
            << variables.rowCount(list);
        EXPECT_EQ(cell(variables, variables.index(149, 0, list), 2), "150");
        panel.action(Command::Continue)->trigger();
    }});
    controller.startDebugRun();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(body(), "150");
    // The two set before the run and the one added at the pause.
    EXPECT_EQ(panel.watches().size(), 3) << "the watches stay for the next run";
}

TEST_F(DebugRunControllerTest, AValueTypedInThePanelIsSetABadOneIsRefusedAndTheEvaluateLineAnswers)
{
    editor.toggleBreakpoint(3);
    atPauses({[&] {
        ValueTreeModel &variables = *panel.variablesModel();
        // The row is looked up at each call, so the waiting below reads the model as it is at that
        // moment.
        const auto valueOf = [&](const QString &name) {
            return cell(variables, rowNamed(variables, name), ValueTreeModel::ValueColumn);
        };
        ASSERT_EQ(valueOf(QStringLiteral("$m")), "42");
        // Typed into the value cell, as the user edits it.
        const QModelIndex m = rowNamed(variables, QStringLiteral("$m")).siblingAtColumn(ValueTreeModel::ValueColumn);
        ASSERT_TRUE(variables.flags(m) & Qt::ItemIsEditable);
        variables.setData(m, QStringLiteral("12abc"));
        EXPECT_FALSE(panel.notice().isEmpty()) << "a bad value is refused with a message";
        EXPECT_TRUE(panel.notice().contains(QStringLiteral("12abc"))) << panel.notice().toStdString();
        // A value that is accepted also takes away the message left by the refused one.
        variables.setData(m, QStringLiteral("100"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return valueOf(QStringLiteral("$m")) == "100"; }, 10000))
            << valueOf(QStringLiteral("$m"));
        EXPECT_TRUE(panel.notice().isEmpty());

        // The evaluate line, in the frame of the stack selected: {main}'s $a.
        panel.selectFrame(1);
        auto *field = panel.findChild<QLineEdit *>(QStringLiteral("EvaluateExpression"));
        auto *result = panel.findChild<QLabel *>(QStringLiteral("EvaluateResult"));
        ASSERT_TRUE(field && result);
        field->setText(QStringLiteral("$a * 2"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->text() == QStringLiteral("(int) 42"); }, 10000))
            << result->text().toStdString();
        // An expression that throws is answered in the result line, and the script goes on from
        // its pause afterwards. Only the start of the answer is compared, not the wording of the
        // message.
        field->setText(QStringLiteral("new DateTime('not a date')"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->text().startsWith(QStringLiteral("Exception: ")); }, 10000))
            << result->text().toStdString();
        panel.action(Command::Continue)->trigger();
    }});
    controller.startDebugRun();
    EXPECT_EQ(pauses, 1);
    // The script went on with the value typed in the panel: twice() returned 100 instead of 42.
    EXPECT_EQ(body(), "one two 100");
}

TEST_F(DebugRunControllerTest, AnUncaughtExceptionPausesTheRunAndThePanelSaysWhichUnlessEveryOneIsChosen)
{
    QAction everyException;
    // The action is handed over when the controller is made, so this test needs one of its own on
    // the same session, editor and panel. The action is declared before it and outlives it.
    DebugRunController withMenu{run, editor, panel, DebugRunActions{.allExceptions = &everyException}};
    editor.setTextBytes("try { throw new LogicException('caught'); } catch (Exception $e) {}\n"
                        "echo 'before ';\nthrow new RuntimeException('boom');\n");
    // The panel's line, at each pause of this run.
    QStringList shown;
    // atPauses() follows the fixture's controller, so this one gets its own handler, which notes
    // the line and then continues from the event loop.
    QObject::connect(&withMenu, &DebugRunController::pausedShown, &withMenu, [&] {
        shown << panel.findChild<QLabel *>(QStringLiteral("ExceptionLine"))->text();
        QTimer::singleShot(0, &withMenu, [&] { panel.action(Command::Continue)->trigger(); });
    });
    // A plain QAction is not checkable; the controller has made it so.
    ASSERT_TRUE(everyException.isCheckable());
    EXPECT_FALSE(everyException.isChecked()) << "uncaught ones only, unless chosen";
    withMenu.startDebugRun();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Неперехваченное исключение RuntimeException: boom")});
    EXPECT_EQ(body().rfind("before ", 0), 0u) << body();

    everyException.setChecked(true);
    shown.clear();
    withMenu.startDebugRun();
    // Three pauses for two exceptions: the caught one when it is thrown, the RuntimeException when
    // it is thrown, and the latter once more when nothing has caught it.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Исключение LogicException: caught"),
                                  QStringLiteral("Исключение RuntimeException: boom"),
                                  QStringLiteral("Неперехваченное исключение RuntimeException: boom")}));
}

TEST_F(DebugRunControllerTest, APauseOutsideTheEditorsTextHighlightsNoLine)
{
    // The editor's text includes a file of the working folder and pauses in it.
    const QString included = QDir(working.path()).filePath(QStringLiteral("inc.php"));
    QFile file(included);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // xdebug_break() pauses the script where it is called, so no breakpoint is needed in a file
    // the editor does not hold.
    file.write("<?php\nfunction inner() {\n    xdebug_break();\n    return 1;\n}\n");
    // Closed before the run, so the script reads the whole file and not what was still in the
    // buffer.
    file.close();
    editor.setTextBytes("require 'inc.php';\n$r = inner();\necho $r;\n");
    atPauses({[&] {
        const QVector<debugger::StackFrame> frames = panel.frames();
        // ASSERT, because the lines below read frames[0] and frames[1].
        ASSERT_GE(frames.size(), 2);
        EXPECT_FALSE(frames[0].inEditorText);
        EXPECT_EQ(editor.pausedLine(), 0) << "the editor holds no line of inc.php";
        // The caller's frame is the editor's text: its line is shown.
        panel.selectFrame(frames[1].depth);
        EXPECT_EQ(editor.pausedLine(), 2);
        panel.action(Command::Continue)->trigger();
    }});
    controller.startDebugRun();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(body(), "1");
}

// A file of the working folder, written; its path.
QString writeFile(const WorkingFolder &working, const char *name, const QByteArray &bytes)
{
    // Cleaned, because the tests compare this path as text with the ones the controller reports.
    const QString path = QDir::cleanPath(QDir(working.path()).filePath(QString::fromLatin1(name)));
    QFile file(path);
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a path
    // cannot do. The file is closed as `file` goes out of scope.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST_F(DebugRunControllerTest, BreakpointsAreKeptPerFileAcrossOpenAndSave)
{
    const QString a = writeFile(working, "a.php", "<?php\n$a = 1;\n$b = 2;\n");
    const QString b = writeFile(working, "b.php", "<?php\n$c = 3;\n");
    QSignalSpy changed(&controller, &DebugRunController::breakpointsChanged);
    editor.toggleBreakpoint(1); // the editor's text, saved in no file
    // The controller is given the loading as a function, so it can put away the breakpoints of the
    // text being left and bring in those of the file opened.
    controller.openInEditor(a, [&] { editor.loadFromFile(a); });
    EXPECT_TRUE(editor.breakpoints().isEmpty());
    editor.toggleBreakpoint(3);
    controller.openInEditor(b, [&] { editor.loadFromFile(b); });
    EXPECT_TRUE(editor.breakpoints().isEmpty()) << "b.php has none of a.php's";
    editor.toggleBreakpoint(2);
    controller.openInEditor(a, [&] { editor.loadFromFile(a); });
    EXPECT_EQ(editor.breakpoints(), (QVector<LineBreakpoint>{{3, {}}}));
    EXPECT_EQ(controller.breakpoints(), (FileBreakpoints{{QString(), {{1, {}}}}, {a, {{3, {}}}}, {b, {{2, {}}}}}));

    // An Open that fails leaves the editor's file and breakpoints as they were.
    const QString missing = QDir(working.path()).filePath(QStringLiteral("missing.php"));
    // The loading's exception passes through to the caller, and the controller has not moved on to
    // the missing file.
    EXPECT_ANY_THROW(controller.openInEditor(missing, [&] { editor.loadFromFile(missing); }));
    EXPECT_EQ(controller.editorFile(), a);
    EXPECT_EQ(editor.breakpoints(), (QVector<LineBreakpoint>{{3, {}}}));

    // Saved under another name, the breakpoints are that file's.
    const QString c = QDir::cleanPath(QDir(working.path()).filePath(QStringLiteral("c.php")));
    // The entry moves from a.php to c.php instead of being copied, so a.php has none left in the
    // list below.
    controller.editorSavedAs(c);
    EXPECT_EQ(controller.breakpoints(), (FileBreakpoints{{QString(), {{1, {}}}}, {b, {{2, {}}}}, {c, {{3, {}}}}}));
    EXPECT_GE(changed.size(), 5);

    // Replaced whole (the list's OK, the settings at start-up): the editor takes its own.
    controller.setBreakpoints({{c, {{2, {}}}}, {b, {{1, {}}}}});
    EXPECT_EQ(editor.breakpoints(), (QVector<LineBreakpoint>{{2, {}}}));
}

TEST_F(DebugRunControllerTest, APauseInAnIncludedFileShowsItInTheSourceViewWhereBreakpointsAreSetToo)
{
    PhpEditor source;
    controller.setSourceView(&source);
    QSignalSpy shown(&controller, &DebugRunController::sourceShown);
    // Line 3 is blank, line 4 the first that runs in add().
    const QString lib = writeFile(working, "lib.php",
                                  "<?php\nfunction add($x, $y) {\n\n    $s = $x + $y;\n    return $s;\n}\n");
    editor.setTextBytes("require 'lib.php';\n$r = add(1, 2);\n$r = add($r, 3);\necho $r;\n");
    controller.setBreakpoints({{lib, {{3, {}}}}});
    atPauses({
        [&] {
            EXPECT_EQ(controller.sourceFile(), lib);
            EXPECT_EQ(source.pausedLine(), 4);
            EXPECT_TRUE(source.isReadOnly());
            // lineBytes() counts from 0, so 3 is the line numbered 4, the one paused at.
            EXPECT_EQ(source.lineBytes(3), "    $s = $x + $y;");
            EXPECT_EQ(source.breakpoints(), (QVector<LineBreakpoint>{{4, {}}})) << "moved to the line that runs";
            EXPECT_EQ(editor.pausedLine(), 0);
            // The caller's frame is the editor's: its line there, the source view's line goes.
            panel.selectFrame(1);
            EXPECT_EQ(editor.pausedLine(), 2);
            EXPECT_EQ(source.pausedLine(), 0);
            // A breakpoint set in the source view stops the run there.
            source.toggleBreakpoint(4);
            source.toggleBreakpoint(5);
            panel.action(Command::Continue)->trigger();
        },
        [&] {
            EXPECT_EQ(source.pausedLine(), 5);
            EXPECT_EQ(panel.frames().first().line, 5);
            panel.action(Command::Continue)->trigger();
        },
        [&] {
            EXPECT_EQ(source.pausedLine(), 5) << "the second call";
            panel.action(Command::Continue)->trigger();
        },
    });
    controller.startDebugRun();
    EXPECT_EQ(pauses, 3);
    // add(1, 2) gives 3, and add(3, 3) gives 6.
    EXPECT_EQ(body(), "6");
    EXPECT_TRUE(controller.sourceFile().isEmpty()) << "the run's end hides the source view";
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first().first().toString(), lib);
    // An empty path is the signal that there is no source to show any more.
    EXPECT_EQ(shown.last().first().toString(), QString());
    EXPECT_EQ(controller.breakpoints(), (FileBreakpoints{{lib, {{5, {}}}}}));
}

TEST_F(DebugRunControllerTest, ALogPointWritesToThePanelsLogWithoutPausing)
{
    const QString lib = writeFile(working, "lib.php", "<?php\nfunction add($x, $y) {\n    return $x + $y;\n}\n");
    editor.setTextBytes("require 'lib.php';\n$r = add(1, 2);\n$r = add($r, 3);\necho $r;\n");
    LineBreakpoint logPoint{3, {}};
    // Both ways of naming a variable are filled in, $x and {$y}, with the values at the moment the
    // line is reached.
    logPoint.logMessage = QStringLiteral("adding $x and {$y}");
    controller.setBreakpoints({{lib, {logPoint}}});
    const auto *log = panel.findChild<QPlainTextEdit *>(QStringLiteral("DebugLog"));
    ASSERT_NE(log, nullptr);
    // isVisibleTo() asks whether the log would show if the panel did, so the answer does not
    // depend on the panel being on screen.
    EXPECT_FALSE(log->isVisibleTo(&panel)) << "no log before a log point writes";
    controller.startDebugRun();
    EXPECT_TRUE(log->isVisibleTo(&panel));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(body(), "6");
    // One line for each call, led by the file's name and the line number. In the second call $x is
    // the 3 that the first one returned.
    EXPECT_EQ(panel.logText(), QStringLiteral("lib.php:3: adding 1 and 2\nlib.php:3: adding 3 and 3"));
}

} // namespace

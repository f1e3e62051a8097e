// The debug run in the real window over the real engine and Xdebug, as a user drives it:
// a click in the breakpoint margin, the menu's keys, the panel beside the work area, the
// page of the output so far.
#include "app/debug/DebugPanel.h"
#include "app/debug/ValueTreeModel.h"
#include "app/debugrun/DebugRunController.h"
#include "app/run/RunningWindow.h"
#include "app/support/EngineWindow.h"
#include "app/window/DebugArea.h"
#include "editor/KeyMap.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

// The menu's debug items and their keys.
const struct {
    const char *item;
    const char *caption;
    QKeyCombination key;
} DebugItems[] = {
    {"DebugItem", "&Отладка", Qt::SHIFT | Qt::Key_F9},
    {"RunToCaretItem", "Выполнить до &курсора", QKeyCombination(Qt::Key_F4)},
    {"BreakpointItem", "То&чка останова", QKeyCombination(Qt::Key_F5)},
    {"StepIntoItem", "Шаг с &заходом", QKeyCombination(Qt::Key_F11)},
    {"StepOverItem", "Шаг с о&бходом", QKeyCombination(Qt::Key_F12)},
    {"StepOutItem", "Шаг с в&ыходом", Qt::SHIFT | Qt::Key_F11},
    {"ContinueItem", "Продол&жить", QKeyCombination(Qt::Key_F7)},
    {"StopDebugItem", "Оста&новить", Qt::SHIFT | Qt::Key_F5},
};

class DebugRunWindow : public testing::Test {
protected:
    DebugRunWindow()
    {
        QObject::connect(controller(), &DebugRunController::pausedShown, controller(), [this] {
            QTimer::singleShot(0, controller(), [this] {
                if (steps_.empty()) {
                    form().menuItem("ContinueItem")->trigger();
                    return;
                }
                const auto step = std::move(steps_.front());
                steps_.pop_front();
                step();
            });
        });
    }
    MainWindow &form() { return window.form; }
    DebugRunController *controller() { return window.form.debugArea()->controller(); }
    DebugPanel *panel() { return window.form.debugArea()->panel(); }
    // Each runs at the next pause, in turn; a pause with none left continues.
    void atPauses(std::deque<std::function<void()>> steps) { steps_ = std::move(steps); }

    // A click in the breakpoint margin beside line (from 1).
    void clickMargin(int line)
    {
        PhpEditor *editor = form().editor();
        const long position = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1);
        const int y = static_cast<int>(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, position)) +
                      editor->textHeight(line - 1) / 2;
        const int x = editor->marginWidth(0) + editor->marginWidth(1) + editor->marginWidth(2) / 2;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    }
    std::string valueOf(const QString &name)
    {
        ValueTreeModel &model = *panel()->variablesModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row, 0)).toString() == name)
                return model.data(model.index(row, ValueTreeModel::ValueColumn)).toString().toStdString();
        }
        return "<none>";
    }
    QString pageText() { return evaluate(form().viewer(), "document.body ? document.body.innerText : ''").toString(); }

    EngineWindow window;

private:
    std::deque<std::function<void()>> steps_;
};

TEST_F(DebugRunWindow, TheRunMenuHasTheDebugCommandsOnKeysNoOtherCommandTakes)
{
    QList<QKeyCombination> others;
    for (QAction *action : form().menuBar()->findChildren<QAction *>()) {
        const bool debugItem = std::any_of(std::begin(DebugItems), std::end(DebugItems),
                                           [&](const auto &d) { return action->objectName() == d.item; });
        if (!debugItem && !action->shortcut().isEmpty())
            others << action->shortcut()[0];
    }
    for (const KeyStroke &stroke : defaultKeyStrokes())
        others << stroke.key;
    for (const auto &d : DebugItems) {
        QAction *item = form().menuItem(d.item);
        ASSERT_NE(item, nullptr) << d.item;
        EXPECT_EQ(item->text().toStdString(), d.caption);
        EXPECT_EQ(item->shortcut(), QKeySequence(d.key)) << d.item;
        EXPECT_FALSE(others.contains(d.key)) << d.item << " takes a key of another command";
        auto *menu = qobject_cast<QMenu *>(item->parent());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName().toStdString(), "RunMenu") << d.item;
    }
    // Outside a debug run the panel is hidden and the steps are off.
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(form().menuItem("StepOverItem")->isEnabled());
    EXPECT_FALSE(form().menuItem("StopDebugItem")->isEnabled());

    // The menu's F5 is the editor's breakpoint key on the caret's line.
    form().editor()->setTextBytes("$a = 1;\n$b = 2;\n");
    form().editor()->setCursorPosition(1, 0);
    form().editor()->setFocus();
    QTest::keyClick(form().editor(), Qt::Key_F5);
    ASSERT_EQ(form().editor()->breakpoints().size(), 1);
    EXPECT_EQ(form().editor()->breakpoints()[0].line, 2);
    QTest::keyClick(form().editor(), Qt::Key_F5);
    EXPECT_TRUE(form().editor()->breakpoints().isEmpty());
}

TEST_F(DebugRunWindow, AUserSetsABreakpointStepsContinuesAndSeesThePage)
{
    PhpEditor *editor = form().editor();
    editor->setTextBytes("$a = 41;\necho '<title>debugged</title>before ';\n$b = $a + 1;\necho 'after ', $b;\n");
    clickMargin(3);
    ASSERT_EQ(editor->breakpoints().size(), 1);
    ASSERT_EQ(editor->breakpoints()[0].line, 3);
    const int panelLeftBefore = form().viewer()->mapTo(&form(), QPoint(0, 0)).x();

    bool panelShown = false, besideTheWorkArea = false, runWindowUp = true, f9Ran = true;
    std::string a, b, shownBefore;
    QString pageAtPause;
    int lineAtPause = 0, lineAfterStep = 0;
    atPauses({
        [&] {
            lineAtPause = editor->pausedLine();
            panelShown = panel()->isVisible();
            const QRect panelPlace(panel()->mapTo(&form(), QPoint(0, 0)), panel()->size());
            const QRect viewerPlace(form().viewer()->mapTo(&form(), QPoint(0, 0)), form().viewer()->size());
            const QRect editorPlace(editor->mapTo(&form(), QPoint(0, 0)), editor->size());
            // Beside both, on the right; the viewer above the editor as ever.
            besideTheWorkArea = panelPlace.left() >= viewerPlace.right() && panelPlace.left() >= editorPlace.right() &&
                                viewerPlace.bottom() < editorPlace.top() && viewerPlace.left() == panelLeftBefore;
            (void)QTest::qWaitFor([&] { return valueOf("$a") == "41"; }, 10000);
            a = valueOf("$a");
            // The page shows what the run has printed so far.
            for (int i = 0; i < 100 && pageText() != "before"; ++i)
                QTest::qWait(50);
            pageAtPause = pageText();
            // Longer than the running window's delay: it stays down.
            QTest::qWait(BackgroundRun::WindowDelayMs + 200);
            runWindowUp = form().backgroundRun()->window() && form().backgroundRun()->window()->isVisible();
            // F9 runs nothing while the debug run holds the engine.
            const QUrl address = form().viewer()->url();
            QTest::keyClick(editor, Qt::Key_F9);
            QTest::qWait(100);
            f9Ran = form().viewer()->url() != address || !controller()->isPaused();
            QTest::keyClick(editor, Qt::Key_F12);
        },
        [&] {
            lineAfterStep = editor->pausedLine();
            (void)QTest::qWaitFor([&] { return valueOf("$b") == "42"; }, 10000);
            b = valueOf("$b");
            QTest::keyClick(editor, Qt::Key_F7);
        },
    });
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F9, Qt::ShiftModifier);

    EXPECT_EQ(lineAtPause, 3);
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(besideTheWorkArea);
    EXPECT_EQ(a, "41");
    EXPECT_EQ(pageAtPause.toStdString(), "before");
    EXPECT_FALSE(runWindowUp);
    EXPECT_FALSE(f9Ran);
    EXPECT_EQ(lineAfterStep, 4);
    EXPECT_EQ(b, "42");
    // The end is that of any run: the page whole, the figures, no paused line, no panel.
    for (int i = 0; i < 200 && pageText() != "before after 42"; ++i)
        QTest::qWait(50);
    EXPECT_EQ(pageText().toStdString(), "before after 42");
    EXPECT_EQ(form().viewer()->title().toStdString(), "debugged");
    EXPECT_FALSE(form().runCostShown().isEmpty());
    EXPECT_EQ(editor->pausedLine(), 0);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(form().backgroundRun()->windowWasShown());
    EXPECT_EQ(editor->breakpoints().size(), 1);

    // An ordinary run afterwards has no Xdebug.
    ASSERT_TRUE(window.run("echo extension_loaded('xdebug') ? 'with' : 'without';"));
    EXPECT_EQ(pageText().toStdString(), "without");
}

TEST_F(DebugRunWindow, APausedRunThatPrintedNothingShowsABlankPageNotThePageBefore)
{
    ASSERT_TRUE(window.run("echo 'the page before';"));
    form().editor()->setTextBytes("$a = 1;\necho 'later';\n");
    form().editor()->toggleBreakpoint(1);
    bool blank = false, blankAfter = true;
    atPauses({[&] {
        blank = form().viewer()->blankPage()->isVisible();
        form().menuItem("ContinueItem")->trigger();
    }});
    form().menuItem("DebugItem")->trigger();
    for (int i = 0; i < 200 && pageText() != "later"; ++i)
        QTest::qWait(50);
    blankAfter = form().viewer()->blankPage()->isVisible();
    EXPECT_TRUE(blank);
    EXPECT_FALSE(blankAfter);
    EXPECT_EQ(pageText().toStdString(), "later");
}

// Without the Xdebug module, Shift+F9 and F4 say in the program's language which package
// to install, and run nothing: the page before stays, no panel comes up.
TEST_F(DebugRunWindow, WithoutXdebugTheDebugKeysSayWhatToInstallAndRunNothing)
{
    ASSERT_TRUE(window.run("echo 'the page before';"));
    QTemporaryDir withoutXdebug;
    ASSERT_TRUE(withoutXdebug.isValid());
    controller()->setXdebugModule(withoutXdebug.filePath("xdebug.so"));
    QSignalSpy started(controller(), &DebugRunController::debugRunStarted);
    form().editor()->setTextBytes("echo 'debugged';\n");
    const QString expected = QStringLiteral("Для отладки нужен модуль Xdebug: установите пакет php8.2-xdebug.");
    for (const QKeyCombination key : {Qt::SHIFT | Qt::Key_F9, QKeyCombination(Qt::Key_F4)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // (the box before has taken the focus)
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        form().editor()->setFocus();
        const qsizetype shownBefore = window.boxes.texts.size();
        QTest::keyClick(form().editor(), key.key(), key.keyboardModifiers());
        ASSERT_EQ(window.boxes.texts.size(), shownBefore + 1);
        EXPECT_EQ(window.boxes.texts.last().toStdString(), expected.toStdString());
    }
    QTest::qWait(300);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(pageText().toStdString(), "the page before");
}

} // namespace

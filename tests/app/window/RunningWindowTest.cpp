// A run off the GUI thread against fake bridge libraries: the window stays alive and
// takes no input, the running window comes up after a moment (never for a short run),
// Stop and Esc stop the run through the library's stop entry, and a library without
// that entry still runs; a run command pressed during a page's request goes next. Also
// the texts the running window and the status bar show.
#include "app/run/RunningWindow.h"
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"
#include "server/PageServer.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace zelto;

namespace {
// Calls fn once, `ms` after now, from whatever event loop runs then (the run's own).
void at(int ms, std::function<void()> fn)
{
    QTimer::singleShot(ms, qApp, std::move(fn));
}

// Counts the paint events that widgets of `window` receive.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == window_)
            ++paints;
        return false;
    }

private:
    QWidget *window_;
};

class RunOffThread : public testing::Test {
protected:
    explicit RunOffThread(const char *kind = "extension") : fake(kind), form(nullptr, folder.file("ZeltoPHP.INI"))
    {
        connect();
    }
    void connect()
    {
        QObject::connect(form.menuItem("ExitItem"), &QAction::triggered, [this] { ++exitTriggered; });
    }
    void run(const QByteArray &script)
    {
        form.editor()->setTextBytes(script);
        form.runButton()->click();
    }
    QString pageText()
    {
        return waitForLoad(form.viewer()) ? evaluate(form.viewer(), "document.body.textContent").toString()
                                          : "<no page>";
    }

    FolderWithLists folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
    int exitTriggered = 0;
};

class RunWithoutStopEntry : public RunOffThread {
protected:
    RunWithoutStopEntry() : RunOffThread("full") {}
};
} // namespace

TEST(RunningWindowTexts, TimeOutputAndCostAreWrittenAsTheUserReadsThem)
{
    const struct {
        qint64 ms;
        const char *text;
    } times[] = {{0, "0,0 с"}, {99, "0,0 с"}, {1250, "1,2 с"}, {61999, "61,9 с"}, {-5, "0,0 с"}};
    for (const auto &t : times)
        EXPECT_EQ(elapsedText(t.ms), QString::fromUtf8(t.text)) << t.ms;

    const QChar gap(0x00A0);
    const struct {
        std::size_t bytes;
        QString text;
    } sizes[] = {{0, "0 байт"},
                 {1, "1 байт"},
                 {2, "2 байта"},
                 {4, "4 байта"},
                 {5, "5 байт"},
                 {11, "11 байт"},
                 {12, "12 байт"},
                 {22, "22 байта"},
                 {112, "112 байт"},
                 {1234, QString("1") + gap + "234 байта"},
                 {10485760, QString("10") + gap + "485" + gap + "760 байт"}};
    for (const auto &s : sizes)
        EXPECT_EQ(outputSizeText(s.bytes), s.text) << s.bytes;

    const struct {
        RunMeasures measures;
        const char *text;
    } costs[] = {{{true, 12'400'000, 2'202'010}, "12.4 ms · 2.1 MiB"},
                 {{true, 50'000, 2 << 20}, "0.1 ms · 2.0 MiB"},
                 {{true, 3'214'000'000, 12 << 20}, "3.21 s · 12.0 MiB"},
                 {{true, 1'000'000'000, -1}, "1.00 s"},
                 {{false, 5, 5}, ""}};
    for (const auto &c : costs)
        EXPECT_EQ(runCostText(c.measures), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(RunOffThread, TheWindowPaintsTakesNoInputAndEscInTheRunningWindowStops)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    PaintCounter counter(&form);
    bool sawWindow = false, framePainted = false;
    int paintsDuringRun = -1;
    at(100, [&] {
        // Before the running window: keys and the Exit shortcut go nowhere.
        QTest::keyClick(form.editor(), Qt::Key_Escape);
        QTest::keyClicks(form.editor(), "typed");
        counter.paints = 0;
        form.update();
    });
    at(700, [&] {
        paintsDuringRun = counter.paints;
        framePainted = hasContent(form.grab().toImage());
        RunningWindow *window = form.backgroundRun()->window();
        sawWindow = window && window->isVisible();
        if (!sawWindow)
            return;
        // Not modal to Qt (which would drop the window manager's close of the window
        // below): the run itself keeps input from everything else.
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(QApplication::activeWindow(), window);
        EXPECT_EQ(window->captionLabel->text(), "Выполняется скрипт…");
        EXPECT_EQ(window->stopButton->text(), "Остановить");
        EXPECT_TRUE(window->stopButton->isEnabled());
        EXPECT_EQ(window->outputLabel->text(), "Вывод: 7 байт") << "\"waiting\" has come";
        EXPECT_TRUE(window->elapsedLabel->text().startsWith("Прошло: 0,"))
            << window->elapsedLabel->text().toStdString();
        QTest::keyClicks(form.editor(), "more"); // the main window below takes no keys either
        QTest::keyClick(window, Qt::Key_Escape);
    });
    run("wait");
    EXPECT_TRUE(sawWindow) << "the running window came up";
    EXPECT_GT(paintsDuringRun, 0) << "the main window painted during the run";
    EXPECT_TRUE(framePainted);
    EXPECT_EQ(exitTriggered, 0) << "Esc during a run does not end the program";
    EXPECT_TRUE(form.backgroundRun()->stopWasRequested());
    EXPECT_FALSE(form.backgroundRun()->window()->isVisible());
    EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
    EXPECT_EQ(form.runner().lastResultCode(), -6);
    EXPECT_EQ(form.editor()->textBytes(), "wait\r\n") << "keys typed during the run are dropped";
    EXPECT_TRUE(form.runCostShown().endsWith(" s") || form.runCostShown().endsWith(" ms"))
        << "a stopped run's time, without memory: " << form.runCostShown().toStdString();

    // The next run goes as ever, and the editor takes keys again.
    run("echo 1;");
    EXPECT_EQ(form.runner().lastOutput(), "echo 1;\r\n");
    EXPECT_FALSE(form.backgroundRun()->windowWasShown());
    QTest::keyClicks(form.editor(), "z");
    EXPECT_EQ(form.editor()->textBytes(), "zecho 1;\r\n");
}

TEST_F(RunOffThread, TheCloseBoxDuringARunStopsItThenClosesTheWindowWithTheSettingsStored)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QFile::remove(folder.file("ZeltoPHP.INI"));
    for (int delay : {100, 700}) { // before and after the running window came up
        SCOPED_TRACE(delay);
        form.show();
        at(delay, [&] {
            // The close box, as the window system reports it: through Qt's queue of the
            // window system's events, which drops a close of a window a modal one blocks.
            QWindowSystemInterface::handleCloseEvent(form.windowHandle());
        });
        run("wait");
        EXPECT_TRUE(form.backgroundRun()->stopWasRequested());
        EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
        for (int i = 0; i < 50 && form.isVisible(); ++i)
            QTest::qWait(20);
        EXPECT_FALSE(form.isVisible()) << "the window closed after the run";
        EXPECT_TRUE(QFileInfo(folder.file("ZeltoPHP.INI")).size() > 0) << "the settings were stored";
        QFile::remove(folder.file("ZeltoPHP.INI"));
    }
    EXPECT_EQ(exitTriggered, 0);
}

// Presses Esc where a user's Esc goes now: the running window while it is up, the
// editor of the main window otherwise.
void pressEscape(MainWindow &form)
{
    RunningWindow *window = form.backgroundRun()->window();
    if (window && window->isVisible())
        QTest::keyClick(window, Qt::Key_Escape);
    else
        QTest::keyClick(form.editor(), Qt::Key_Escape);
}

// Runs an event loop for `ms` as the program's own does; false when something asked
// the program to end (QCoreApplication::exit) meanwhile.
bool programKeptRunning(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&] { loop.exit(1); });
    return loop.exec() == 1;
}

TEST_F(RunOffThread, EscPressedTwiceToStopARunLeavesTheProgramRunning)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.editor()->setTextBytes("wait");
    for (int second : {20, 120, 190}) {
        // The first Esc stops the run; the second, `second` ms later, comes while the
        // run ends or just after the running window closed.
        at(500, [&] { pressEscape(form); });
        at(500 + second, [&] { pressEscape(form); });
        form.runButton()->click();
        EXPECT_TRUE(form.backgroundRun()->stopWasRequested()) << second;
        EXPECT_EQ(form.runner().lastOutput(), "waitingstopped") << second;
        EXPECT_TRUE(programKeptRunning(600)) << "Esc " << second << " ms after the stop's ended the program";
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.editor()->textBytes(), "wait\r\n") << "the text is still there";
    }
    // Long after the stop, Esc is the menu's Exit again.
    at(0, [&] { pressEscape(form); });
    EXPECT_FALSE(programKeptRunning(300)) << "Esc ends the program when no run was just stopped";
    // So it is right after a run that was not stopped.
    form.editor()->setTextBytes("echo 1;");
    form.runButton()->click();
    at(0, [&] { pressEscape(form); });
    EXPECT_FALSE(programKeptRunning(300));
}

TEST_F(RunOffThread, TheStopButtonStopsAndTheOutputIsShown)
{
    at(1000, [&] {
        if (RunningWindow *window = form.backgroundRun()->window())
            window->stopButton->click();
    });
    run("wait");
    EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
    EXPECT_EQ(pageText(), "waitingstopped");
}

TEST_F(RunOffThread, AShortRunNeverShowsTheRunningWindowAndReportsItsCost)
{
    for (const char *script : {"sleep:50", "sleep:100", "peak:11534336"}) {
        run(script);
        EXPECT_FALSE(form.backgroundRun()->windowWasShown()) << script;
        EXPECT_EQ(form.backgroundRun()->window(), nullptr) << script << ": not even made";
    }
    EXPECT_EQ(form.runCostShown().section(" · ", 1), "11.0 MiB");
    EXPECT_EQ(form.statusText(), "") << "the status bar's own text stays as Open and Save leave it";
}

TEST_F(RunWithoutStopEntry, ALibraryWithoutTheStopEntryRunsWithStopUnavailable)
{
    bool stopEnabled = true;
    at(600, [&] {
        RunningWindow *window = form.backgroundRun()->window();
        ASSERT_NE(window, nullptr);
        stopEnabled = window->stopButton->isEnabled();
        QTest::keyClick(window, Qt::Key_Escape);
        window->stopButton->click();
    });
    run("sleep:900");
    EXPECT_FALSE(stopEnabled);
    EXPECT_FALSE(form.backgroundRun()->stopWasRequested());
    EXPECT_EQ(form.runner().lastOutput(), "slept") << "the run went to its end";
    EXPECT_EQ(form.runCostShown(), "") << "the library reports no figures";
    EXPECT_EQ(exitTriggered, 0);
    EXPECT_EQ(pageText(), "slept");
}

namespace {
// A request of the page for the editor's script, as the server hands it over; what the
// run answers is appended to `sent`.
ScriptRequest requestOfEditorScript(QByteArray &sent)
{
    ScriptRequest request;
    request.target = "/";
    request.served.kind = ServedTarget::EditorScript;
    request.documentRoot = QDir::currentPath();
    request.reply = std::make_shared<ResponseChannel>(
        [](std::function<void()> write) {
            write();
            return true;
        },
        [&sent](const QByteArray &bytes) { sent += bytes; }, [] {}, false);
    return request;
}

// Serves that request now, as the server's signal does; returns once its run has ended.
void serveRequestOfEditorScript(MainWindow &form, QByteArray &sent)
{
    emit form.viewer()->server()->scriptRequested(requestOfEditorScript(sent));
}

// Presses the key where a user's key goes now: the running window while it is up, the
// editor of the main window otherwise.
void pressKey(MainWindow &form, QKeyCombination key)
{
    RunningWindow *window = form.backgroundRun()->window();
    QWidget *target = window && window->isVisible() ? static_cast<QWidget *>(window) : form.editor();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}
} // namespace

TEST_F(RunOffThread, ARunCommandPressedDuringAPagesRequestStopsItAndGoesNext)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const struct {
        const char *what;
        QKeyCombination key;
        int pressedAt; // ms into the request: before the running window (300 ms) or after
        const char *item;
        QByteArray newText; // the editor's text when the key is pressed
        std::string output; // what the user's run printed ("": not looked at)
    } cases[] = {
        {"F9 in the running window", Qt::Key_F9, 700, "RunItem", "echo 2;", "echo 2;\r\n"},
        {"F10 in the editor", Qt::Key_F10, 100, "RunWithTagsItem", "<?php echo 3; ?>", " echo 3; \r\n"},
        {"Shift+F9", Qt::SHIFT | Qt::Key_F9, 700, "DebugItem", "echo 4;", "echo 4;\r\n"},
        {"Ctrl+O", Qt::CTRL | Qt::Key_O, 700, "OpenItem", "echo 5;", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QAction *item = form.menuItem(QString::fromLatin1(c.item));
        QSignalSpy triggered(item, &QAction::triggered);
        QString waiting, caption;
        int triggeredDuringRequest = -1;
        at(c.pressedAt, [&] {
            form.editor()->setTextBytes(c.newText);
            pressKey(form, c.key);
            QAction *command = form.backgroundRun()->waitingCommand();
            waiting = command ? command->objectName() : QString();
            RunningWindow *window = form.backgroundRun()->window();
            caption = window && window->isVisible() ? window->captionLabel->text() : QString();
            triggeredDuringRequest = triggered.count();
        });
        form.editor()->setTextBytes("wait");
        QByteArray sent;
        serveRequestOfEditorScript(form, sent);

        EXPECT_EQ(waiting.toStdString(), c.item);
        EXPECT_EQ(triggeredDuringRequest, 0) << "the command waits for the request's end";
        if (c.pressedAt > BackgroundRun::WindowDelayMs) {
            EXPECT_EQ(caption.toStdString(), "Останавливается запрос страницы…");
        }
        EXPECT_TRUE(sent.contains("waitingstopped")) << "the request was stopped: " << sent.toStdString();
        // The open dialog the command brings up is left as a user leaves it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (form.openDialog()->isVisible())
                form.openDialog()->reject();
        });
        closer.start(50);
        EXPECT_TRUE(QTest::qWaitFor([&] { return triggered.count() > 0; }, 5000)) << "the command never went";
        EXPECT_EQ(triggered.count(), 1);
        if (!c.output.empty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.runner().lastOutput() == c.output; }, 5000))
                << form.runner().lastOutput();
        }
        EXPECT_FALSE(form.backgroundRun()->isRunning());
        EXPECT_EQ(form.backgroundRun()->waitingCommand(), nullptr);
    }
    EXPECT_EQ(exitTriggered, 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

TEST_F(RunOffThread, ARunCommandPressedDuringTheUsersOwnRunIsDropped)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QAction *runItem = form.menuItem(QStringLiteral("RunItem"));
    QSignalSpy triggered(runItem, &QAction::triggered);
    at(700, [&] {
        pressKey(form, Qt::Key_F9);
        EXPECT_EQ(form.backgroundRun()->waitingCommand(), nullptr);
        pressKey(form, Qt::Key_Escape);
    });
    run("wait");
    EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
    EXPECT_TRUE(programKeptRunning(300));
    EXPECT_EQ(triggered.count(), 0) << "F9 ran after the run it was pressed in";
    EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
}

TEST_F(RunWithoutStopEntry, ARunCommandPressedDuringAPagesRequestThatCannotStopWaitsForItsEnd)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QString caption;
    at(700, [&] {
        form.editor()->setTextBytes("echo 2;");
        pressKey(form, Qt::Key_F9);
        RunningWindow *window = form.backgroundRun()->window();
        caption = window && window->isVisible() ? window->captionLabel->text() : QString();
    });
    form.editor()->setTextBytes("sleep:1200");
    QByteArray sent;
    serveRequestOfEditorScript(form, sent);

    EXPECT_EQ(caption.toStdString(), "Ожидается конец запроса страницы…");
    EXPECT_TRUE(sent.contains("slept")) << "the request went to its end: " << sent.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.runner().lastOutput() == "echo 2;\r\n"; }, 5000))
        << form.runner().lastOutput();
    // The next request's running window says what a run says.
    at(700, [&] {
        RunningWindow *window = form.backgroundRun()->window();
        caption = window && window->isVisible() ? window->captionLabel->text() : QString();
    });
    form.editor()->setTextBytes("sleep:900");
    serveRequestOfEditorScript(form, sent);
    EXPECT_EQ(caption.toStdString(), "Выполняется скрипт…");
}

namespace {
// A question as the viewer asks one (a download's): modal to the main window only, opened
// without a loop of its own; its field takes the answer, Enter gives it.
struct Question {
    QDialog dialog;
    QLineEdit *field = new QLineEdit(&dialog);
    explicit Question(QWidget *over) : dialog(over)
    {
        dialog.setWindowModality(Qt::WindowModal);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto *column = new QVBoxLayout(&dialog);
        column->addWidget(field);
        column->addWidget(ok);
    }
};

bool runningWindowIsUp(MainWindow &form)
{
    RunningWindow *window = form.backgroundRun()->window();
    return window && window->isVisible();
}
} // namespace

// A question opened during a run (or open when it starts) is answered as ever: the
// running window stays down meanwhile and comes up once it has gone, its Stop and Esc
// answering again.
TEST_F(RunOffThread, AQuestionTakesKeysDuringARunAndTheRunningWindowGivesWayToIt)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const int openedAt : {-1, 100, 700}) { // before the run, before the running window, after it
        SCOPED_TRACE(openedAt);
        Question question(form.viewer());
        QSignalSpy answered(&question.dialog, &QDialog::accepted);
        const auto ask = [&] {
            question.dialog.open();
            question.field->setFocus();
        };
        if (openedAt < 0)
            ask();
        else
            at(openedAt, ask);
        bool upWhileAsked = true, upAfter = false;
        at(openedAt + 900, [&] {
            upWhileAsked = runningWindowIsUp(form);
            QTest::keyClicks(question.field, "db.sql");
            QTest::keyClick(question.field, Qt::Key_Return);
        });
        at(openedAt + 900 + BackgroundRun::WindowDelayMs + 400, [&] {
            upAfter = runningWindowIsUp(form);
            pressEscape(form);
        });
        run("wait");
        EXPECT_FALSE(upWhileAsked) << "the running window was up over the question";
        EXPECT_EQ(question.field->text(), "db.sql") << "the question took the keys typed into it";
        EXPECT_EQ(answered.count(), 1);
        EXPECT_TRUE(upAfter) << "the running window came up once the question had gone";
        EXPECT_TRUE(form.backgroundRun()->stopWasRequested()) << "Esc stopped the run after the question";
        EXPECT_EQ(form.runner().lastOutput(), "waitingstopped");
    }
    EXPECT_EQ(exitTriggered, 0);
    EXPECT_EQ(form.editor()->textBytes(), "wait\r\n") << "the main window below took none of the keys";
}

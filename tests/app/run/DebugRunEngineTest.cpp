// The debug run of the editor's text from the request to the page, on the real engine
// with the real Xdebug (the debugger's session as the run's client): while it is held at
// a pause the running window stays down and only the debug controls take input; its end
// is that of any run.
#include "RecordingPage.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "app/support/RealEngine.h"
#include "app/support/WorkingFolder.h"
#include "bridge/BridgeLibrary.h"
#include "debugger/DebugSession.h"
#include "server/PageServer.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using debugger::DebugSession;
using namespace zelto;

class DebugRunEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRealEngineWithoutExtensions(); }

    void SetUp() override
    {
        ASSERT_TRUE(isBridgeLoaded());
        auto *column = new QVBoxLayout(&over);
        column->addWidget(panelButton);
        column->addWidget(otherButton);
        over.show();
        run.setDebugControls({panelButton});
    }

    // Calls `step` at the next pause, once the pause has lasted longer than the running
    // window's delay.
    void atPause(std::function<void()> step) { atPause_ = std::move(step); }

    // The debug run of the editor's text with `debugger` as its client, listening for
    // this run only, on the lines of the file the text runs under.
    void debugRun()
    {
        debugger.setScriptFile(run.debugScriptFile());
        ASSERT_TRUE(debugger.startListening()) << debugger.listenError().toStdString();
        run.debugEditorText({debugger.port(), debugger.ideKey().toStdString()});
        debugger.stopListening();
    }

    WorkingFolder working;
    QWidget over;
    QPushButton *panelButton = new QPushButton(QStringLiteral("panel"));
    QPushButton *otherButton = new QPushButton(QStringLiteral("other"));
    PageServer server;
    RecordingPage page;
    std::string editorText = "$a = 1;\necho 'one';\n$a++;\necho ' two ', $a;";
    RunSession run{&over, server, page, [this] { return editorText; }};
    DebugSession debugger;

private:
    std::function<void()> atPause_;
    // A pause holds the run; going on lets it go.
    QMetaObject::Connection onResume_ = QObject::connect(&debugger, &DebugSession::resumed, &debugger,
                                                         [this] { run.holdDebugRun(false); });
    QMetaObject::Connection onPause_ = QObject::connect(&debugger, &DebugSession::paused, &debugger, [this] {
        run.holdDebugRun(true);
        QTimer::singleShot(BackgroundRun::WindowDelayMs + 200, &debugger, [this] {
            if (auto step = std::exchange(atPause_, {}))
                step();
        });
    });
};

TEST_F(DebugRunEngineTest, APausedRunKeepsTheRunningWindowDownAndEndsAsAnyRun)
{
    QSignalSpy ran(&run, &RunSession::scriptRan);
    QSignalSpy cost(&run, &RunSession::costChanged);
    QSignalSpy panelClicks(panelButton, &QPushButton::clicked);
    QSignalSpy otherClicks(otherButton, &QPushButton::clicked);
    debugger.setBreakpoints({{3, {}}});
    bool held = false, windowUp = true;
    atPause([&] {
        held = run.background().isHeld();
        windowUp = run.background().window() && run.background().window()->isVisible();
        // Only the debug controls take input while the run is paused.
        QTest::mouseClick(panelButton, Qt::LeftButton);
        QTest::mouseClick(otherButton, Qt::LeftButton);
        debugger.continueRun();
    });
    debugRun();

    EXPECT_TRUE(held);
    EXPECT_FALSE(windowUp);
    EXPECT_FALSE(run.background().windowWasShown());
    EXPECT_EQ(panelClicks.size(), 1);
    EXPECT_EQ(otherClicks.size(), 0);
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0]->body, "one two 2");
    EXPECT_EQ(page.pages[0]->status, 200);
    EXPECT_TRUE(page.pages[0]->finished);
    EXPECT_EQ(ran.size(), 1);
    EXPECT_EQ(cost.size(), 1);
    EXPECT_FALSE(cost.first().first().toString().isEmpty());
    // Text never saved runs under PHP's name for code, in the working folder.
    EXPECT_EQ(debugger.scriptFile(), QDir(working.path()).filePath(QStringLiteral("Command line code")));
    // After the run, input reaches the whole window again.
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks.size(), 1);
}

TEST_F(DebugRunEngineTest, StopDuringAPauseEndsTheRunAsStopDoes)
{
    QSignalSpy ran(&run, &RunSession::scriptRan);
    debugger.setBreakpoints({{3, {}}});
    atPause([&] { run.stopDebugRun(); });
    debugRun();

    ASSERT_EQ(page.pages.size(), 1u);
    const std::string &body = page.pages[0]->body;
    EXPECT_EQ(body.rfind("one", 0), 0u) << body;
    EXPECT_EQ(body.find("two"), std::string::npos) << body;
    EXPECT_NE(body.find("Скрипт остановлен пользователем"), std::string::npos) << body;
    EXPECT_TRUE(run.background().stopWasRequested());
    EXPECT_EQ(ran.size(), 1);
}

TEST_F(DebugRunEngineTest, ADebugRunRunsTheTextAsTheTextSaysNotAsTheLastRunWasMade)
{
    // Each case: the run before (F9, F10 or Open of a file), then the editor's text.
    enum class Before { Run, RunWithTags, Open };
    const struct {
        const char *what;
        Before before;
        std::string text, page;
    } cases[] = {
        {"code after Open runs as code", Before::Open, "$x = 'code';\necho $x;", "code"},
        {"a tagged text after Run with tags is read as a file", Before::RunWithTags,
         "<?php\n$x = 'tagged';\necho $x;\n?>", "tagged"},
        {"markup and tags after Run are read as a file", Before::Run, "<b>bold</b><?php echo 1 + 1;", "<b>bold</b>2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        page.pages.clear();
        editorText = "echo 'before';";
        switch (c.before) {
        case Before::Run: run.runEditorText(RunSession::PageMaker::Text); break;
        case Before::RunWithTags: run.runEditorText(RunSession::PageMaker::TextWithoutTags); break;
        case Before::Open: {
            const QString file = QDir(working.path()).filePath(QStringLiteral("opened.php"));
            QFile opened(file);
            ASSERT_TRUE(opened.open(QIODevice::WriteOnly));
            opened.write("<?php echo 'opened';");
            opened.close();
            run.runFile(file);
            break;
        }
        }
        ASSERT_EQ(page.pages.size(), 1u);
        editorText = c.text;
        debugRun();
        ASSERT_EQ(page.pages.size(), 2u);
        EXPECT_EQ(page.pages[1]->body, c.page);
        EXPECT_EQ(run.scriptMarks().size(), 0);
    }
}

} // namespace

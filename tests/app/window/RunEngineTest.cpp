// Runs off the GUI thread over the real PHP engine: a runaway script stopped from the
// running window (button and Esc), a short run that never shows it, and the status
// bar's figures of the last run.
#include "app/run/RunningWindow.h"
#include "app/support/AppTestSupport.h"
#include "app/support/RealEngine.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
// The timer fires from whichever event loop is turning when `ms` is up, so a call scheduled before
// run() lands in the middle of the script. Scheduled after run() it would come too late, because
// the click there returns only once the run has ended.
void at(int ms, std::function<void()> fn)
{
    QTimer::singleShot(ms, qApp, std::move(fn));
}

// Matches the page's textContent, where the markup is gone. The raw output has tags between
// "error" and the colon, so this string would not be found in it.
const QString StoppedNotice = "Fatal error:  Скрипт остановлен пользователем";

// Member order matters: `form` is built after the engine, the folder holding its INI file and the
// message box recorder, and is destroyed before them.
class RunOverEngine : public testing::Test {
protected:
    RunOverEngine() : form(nullptr, folder.file("ZeltoPHP.INI"))
    {
        // Esc is also the Exit shortcut, so this count shows whether a key meant for the running
        // window reached the main one.
        QObject::connect(form.menuItem("ExitItem"), &QAction::triggered, [this] { ++exitTriggered; });
        waitForLoad(form.viewer(), 30000); // the start-up run's page
    }
    void run(const QByteArray &script)
    {
        form.editor()->setTextBytes(script);
        form.runButton()->click();
    }
    // Waits up to 30 seconds for the load. A page that never comes gives "<no page>", which fails
    // the caller's comparison with a readable text.
    QString pageText()
    {
        return waitForLoad(form.viewer(), 30000) ? evaluate(form.viewer(), "document.body.textContent").toString()
                                                 : "<no page>";
    }
    // Presses Stop (or Esc) in the running window `ms` after the run began; says
    // whether the window was up then.
    void stopAfter(int ms, bool withEsc, bool &windowWasUp, bool &framePainted)
    {
        // Both flags are captured by reference, so they must outlive the timer. The tests keep
        // them as locals across the blocking run().
        at(ms, [this, withEsc, &windowWasUp, &framePainted] {
            framePainted = hasContent(form.grab().toImage());
            RunningWindow *window = form.backgroundRun()->window();
            windowWasUp = window && window->isVisible();
            if (!windowWasUp)
                return;
            if (withEsc)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->stopButton->click();
        });
    }

    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form;
    int exitTriggered = 0;
};
} // namespace

TEST_F(RunOverEngine, ARunawayStoppedAfterASecondShowsItsOutputAndTheNotice)
{
    ASSERT_TRUE(isBridgeLoaded());
    ASSERT_TRUE(canStopRun());
    // Guards the variableAt(1) check below, which needs a second variable.
    ASSERT_EQ(form.runner().variables().count(), 2);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool windowWasUp = false, framePainted = false;
    int ticksDuringRun = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++ticksDuringRun; });
    // About 20 ticks fit into the second before the stop. Asking for 10 leaves room for a slow
    // machine, while a blocked GUI thread would give next to none.
    ticks.start(50);
    stopAfter(1000, false, windowWasUp, framePainted);
    // The flush sends "before" out ahead of the endless loop. The assignment gives a wrongly made
    // read-back something to change: 99 would replace the expected 12.
    run("$_GET['mor'] = 99; echo \"before\"; flush(); while(1);");
    ticks.stop();
    EXPECT_TRUE(windowWasUp);
    EXPECT_GE(ticksDuringRun, 10) << "the GUI thread went on during the run";
    EXPECT_TRUE(framePainted);
    EXPECT_EQ(form.runner().lastResultCode(), -6);
    const QString page = pageText();
    EXPECT_TRUE(page.startsWith("before")) << page.toStdString();
    EXPECT_TRUE(page.contains(StoppedNotice)) << page.toStdString();
    EXPECT_EQ(form.runner().variables().variableAt(1).value, "12")
        << "a stopped run reads no variables back: they stay as before it";
    EXPECT_FALSE(form.runCostShown().contains("MiB")) << form.runCostShown().toStdString();

    // A second run on the same engine shows that the stop left it usable, and that
    // windowWasShown() speaks of the latest run only.
    run("echo 1;");
    EXPECT_EQ(pageText(), "1");
    EXPECT_FALSE(form.backgroundRun()->windowWasShown());
}

TEST_F(RunOverEngine, EscInTheRunningWindowStopsAndTheProgramGoesOn)
{
    bool windowWasUp = false, framePainted = false;
    stopAfter(800, true, windowWasUp, framePainted);
    // The script is blocked in a sleep here, not looping, so the stop has to cut short a wait of
    // 100 seconds.
    run("echo 'slow'; flush(); sleep(100);");
    EXPECT_TRUE(windowWasUp);
    EXPECT_EQ(exitTriggered, 0);
    EXPECT_EQ(form.runner().lastOutput(), "slow<br />\n<b>Fatal error</b>:  Скрипт остановлен пользователем<br />\n");
}

TEST_F(RunOverEngine, AFiftyMillisecondRunNeverShowsTheRunningWindow)
{
    run("usleep(50000); echo 'quick';");
    EXPECT_FALSE(form.backgroundRun()->windowWasShown());
    EXPECT_EQ(form.backgroundRun()->window(), nullptr);
    EXPECT_EQ(pageText(), "quick");
}

TEST_F(RunOverEngine, TheStatusBarShowsTheLastRunsTimeAndPeakMemory)
{
    // 10 << 20 is 10,485,760 bytes, exactly 10 MiB, so the peak cannot be below 10.0.
    run("echo str_repeat(\"x\", 10 << 20);");
    const QString cost = form.runCostShown();
    const QStringList parts = cost.split(" · ");
    ASSERT_EQ(parts.size(), 2) << cost.toStdString();
    EXPECT_TRUE(parts[0].endsWith(" ms") || parts[0].endsWith(" s")) << cost.toStdString();
    ASSERT_TRUE(parts[1].endsWith(" MiB")) << cost.toStdString();
    // chopped(4) drops " MiB", so "12.0 MiB" is read as 12.0.
    EXPECT_GE(parts[1].chopped(4).toDouble(), 10.0) << cost.toStdString();
    EXPECT_EQ(form.statusText(), "");

    run("echo 1;");
    const QString small = form.runCostShown();
    EXPECT_LT(small.section(" · ", 1).chopped(4).toDouble(), 10.0) << "each run's own figure: " << small.toStdString();
}

TEST_F(RunOverEngine, TheRunningWindowLeavesThePageShowingTheOutputSoFar)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool windowWasUp = false, offThePage = false;
    int linesShown = -1;
    // At 1500 ms the lines are flushed and the script is still in its 5 second sleep, so the page
    // is looked at in mid-run.
    at(1500, [&] {
        RunningWindow *window = form.backgroundRun()->window();
        windowWasUp = window && window->isVisible();
        if (windowWasUp) {
            // Mapped to global coordinates to be comparable with frameGeometry(), which includes
            // the window's title bar and borders.
            const QRect page(form.viewer()->mapToGlobal(QPoint(0, 0)), form.viewer()->size());
            offThePage = !window->frameGeometry().intersects(page);
            // Each printed line ends in one br, so 2000 lines count as 2000; -1 means there is no
            // body yet.
            linesShown = evaluate(form.viewer(), "document.body ? document.querySelectorAll('br').length : -1").toInt();
            window->stopButton->click();
        }
    });
    run("echo str_repeat(\"line<br>\", 2000); flush(); sleep(5);");
    EXPECT_TRUE(windowWasUp);
    EXPECT_TRUE(offThePage) << "the running window covers the page";
    EXPECT_EQ(linesShown, 2000) << "the page behind the running window shows the lines printed so far";
}

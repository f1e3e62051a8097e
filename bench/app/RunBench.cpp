// Runs through the main window over the real engine, each to the page shown in the
// viewer: a trivial run as the Run command does it (off the GUI thread, the running
// window's machinery) beside the same run on the GUI thread as before that machinery,
// the machinery alone around an empty task, and the time from Stop in the running
// window to the stopped run's page shown.
#include "app/run/RunningWindow.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace zelto;

namespace {
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One main window over the real engine, in a folder of its own, its start-up page
// loaded.
struct Workbench {
    Workbench()
    {
        loadBridgeFrom(ZELTOPHP_LIBRARY);
        QDir::setCurrent(folder.path());
        form = std::make_unique<MainWindow>(nullptr, folder.filePath("ZeltoPHP.INI"));
        form->show();
        waitForPage();
    }
    ~Workbench()
    {
        form.reset();
        unloadBridge();
    }
    // Waits until the viewer has finished loading an output page; false after 10 s.
    bool waitForPage()
    {
        QEventLoop loop;
        bool loaded = false;
        auto connection = QObject::connect(form->viewer(), &QWebEngineView::loadFinished, &loop, [&](bool ok) {
            if (ok && form->viewer()->url().scheme() == QLatin1String("http")) {
                loaded = true;
                loop.quit();
            }
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return loaded;
    }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> form;
};

std::unique_ptr<Workbench> theWorkbench;

// Made on first use; gone before the application object, as the browser engine needs.
Workbench &workbench()
{
    if (!theWorkbench) {
        theWorkbench = std::make_unique<Workbench>();
        qAddPostRoutine([] { theWorkbench.reset(); });
    }
    return *theWorkbench;
}

// Runs the command and waits for the output page it brings: the time the page was
// shown, none after 10 s. The wait is set up before the command so that a fast load is
// not missed.
template <class Command>
Clock::time_point pageShownAfter(Workbench &w, Command command)
{
    QEventLoop loop;
    Clock::time_point shown;
    auto connection = QObject::connect(w.form->viewer(), &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        if (ok && w.form->viewer()->url().scheme() == QLatin1String("http")) {
            shown = Clock::now();
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    command();
    if (shown == Clock::time_point())
        loop.exec();
    QObject::disconnect(connection);
    return shown;
}

template <class Command>
double timeToPage(Workbench &w, Command command)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point shown = pageShownAfter(w, command);
    return shown == Clock::time_point() ? -1 : ms(shown - start);
}

void reportMedian(benchmark::State &state, const std::vector<double> &t)
{
    state.counters["median_ms"] = median(t);
}

// Run (F9's button) of `echo 1;` to the page shown, alternating with the same run and
// page on the GUI thread as the Run command did it before the running window's
// machinery, so that both meet the same machine. The time is the Run command's; the
// counters give both medians, to the page and to the run's end (the page handed to the
// viewer), and the differences.
void trivialRunToPage(benchmark::State &state)
{
    Workbench &w = workbench();
    w.form->editor()->setTextBytes("echo 1;");
    std::vector<double> pageOff, pageOn, endOff, endOn;
    for (auto _ : state) {
        Clock::time_point ended;
        const Clock::time_point start = Clock::now();
        const Clock::time_point shown = pageShownAfter(w, [&] {
            w.form->runButton()->click();
            ended = Clock::now();
        });
        if (shown == Clock::time_point() || w.form->runner().lastOutput() != "1") {
            state.SkipWithError("the run's page did not come");
            break;
        }
        pageOff.push_back(ms(shown - start));
        endOff.push_back(ms(ended - start));
        state.SetIterationTime(ms(shown - start) / 1000);

        const Clock::time_point start2 = Clock::now();
        const Clock::time_point shown2 = pageShownAfter(w, [&] {
            const std::string output = w.form->runner().runText("echo 1;");
            // The output shown whole, as the last run's response says.
            const RunResponse &response = w.form->runner().lastResponse();
            w.form->viewer()->showResponse(w.form->viewer()->serverAddress("/"), response.status,
                                           QByteArray::fromStdString(response.headers),
                                           QByteArray::fromStdString(output));
            ended = Clock::now();
        });
        if (shown2 == Clock::time_point() || w.form->runner().lastOutput() != "1") {
            state.SkipWithError("the run's page did not come");
            break;
        }
        pageOn.push_back(ms(shown2 - start2));
        endOn.push_back(ms(ended - start2));
    }
    state.counters["page_median_ms"] = median(pageOff);
    state.counters["page_on_gui_thread_median_ms"] = median(pageOn);
    state.counters["page_extra_ms"] = median(pageOff) - median(pageOn);
    state.counters["run_end_median_ms"] = median(endOff);
    state.counters["run_end_on_gui_thread_median_ms"] = median(endOn);
    state.counters["run_end_extra_ms"] = median(endOff) - median(endOn);
}
BENCHMARK(trivialRunToPage)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

// The machinery alone: the worker thread, the input filter, the timer and the wait,
// around an empty task.
void backgroundRunOfNothing(benchmark::State &state)
{
    Workbench &w = workbench();
    for (auto _ : state)
        w.form->backgroundRun()->run([] {});
}
BENCHMARK(backgroundRunOfNothing)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Stop in the running window of `while(1);` to the stopped run's page shown.
void stopToPage(benchmark::State &state)
{
    Workbench &w = workbench();
    w.form->editor()->setTextBytes("echo \"a\"; flush(); while(1);");
    std::vector<double> t, runEnd;
    for (auto _ : state) {
        Clock::time_point pressed, ended;
        QTimer::singleShot(BackgroundRun::WindowDelayMs + 150, [&] {
            if (RunningWindow *window = w.form->backgroundRun()->window()) {
                pressed = Clock::now();
                window->stopButton->click();
            }
        });
        const Clock::time_point shown = pageShownAfter(w, [&] {
            w.form->runButton()->click();
            ended = Clock::now(); // the run is over, the page handed to the viewer
        });
        if (shown == Clock::time_point() || pressed == Clock::time_point() || w.form->runner().lastResultCode() != -6) {
            state.SkipWithError("the stop or its page did not come");
            break;
        }
        t.push_back(ms(shown - pressed));
        runEnd.push_back(ms(ended - pressed));
        state.SetIterationTime(ms(shown - pressed) / 1000);
    }
    reportMedian(state, t);
    if (!t.empty())
        state.counters["max_ms"] = *std::max_element(t.begin(), t.end());
    state.counters["to_run_end_median_ms"] = median(runEnd);
}
BENCHMARK(stopToPage)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
} // namespace

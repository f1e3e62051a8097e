// Debug runs through the script runner, the real engine and the real Xdebug, driven by
// the program's DebugSession on this thread while the run goes on another (as the
// window's run does). Goals: a debug run's start to its first pause at most 150 ms (each
// debug run's key is its own, so the engine starts a debug host for each: the first of the
// library, with nothing of the engine's in the system's caches yet, is timed apart); a
// step to the next pause at most 30 ms; an ordinary run after a debug run no slower than
// one before any.
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include "debugger/DebugSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "PlainPhp.h"
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace zelto;
using debugger::DebugSession;

namespace {

const std::string kScript = "$total = 0;\n"
                            "for ($i = 0; $i < 1000000; $i++) {\n"
                            "    $total += $i;\n"
                            "}\n"
                            "echo $total;\n";

struct DebugRunner {
    QTemporaryDir folder;
    DebugSession session;
    ScriptRunner runner;
    std::thread run;
    std::atomic<bool> done{false};
    int pauses = 0;

    DebugRunner()
    {
        session.setScriptFile(QDir(folder.path()).filePath(QStringLiteral("bench.php")));
        QObject::connect(&session, &DebugSession::paused, [this] { ++pauses; });
    }
    ~DebugRunner() { end(); }

    void start(const std::string &text, bool debug = true)
    {
        RunRequest request;
        request.scriptFile = session.scriptFile().toStdString();
        if (debug) {
            // As the window does: the session listens from the debug run's start to its end.
            session.startListening();
            request.debugPort = session.port();
            request.debugKey = session.ideKey().toStdString();
        }
        done = false;
        run = std::thread([this, text, request = std::move(request)]() mutable {
            runner.runText(text, std::move(request));
            done = true;
        });
    }
    bool waitForPause()
    {
        const int before = pauses;
        QDeadlineTimer deadline(10000);
        while (pauses == before && !done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return pauses > before;
    }
    void end()
    {
        if (!run.joinable())
            return;
        if (!done)
            stopRun();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        run.join();
        QDeadlineTimer settle(2000);
        while (session.state() != DebugSession::State::Idle && !settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        session.stopListening();
    }
};

void setUp()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    loadBridgeFrom(BRIDGE_LIBRARY);
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One iteration's time: the run of kScript from its start to the pause at its breakpoint;
// the run is ended after.
void timeStartToPause(benchmark::State &state, DebugRunner &r)
{
    const auto from = std::chrono::steady_clock::now();
    r.start(kScript);
    if (!r.waitForPause())
        state.SkipWithError("no pause");
    state.SetIterationTime(seconds(from));
    r.end();
}

// From the run's start to the pause at its breakpoint (the stack shown), after an earlier
// debug run (whose host, under another key, the engine replaces).
void debugRunStartToFirstPause(benchmark::State &state)
{
    setUp();
    DebugRunner r;
    r.session.setBreakpoints({{3, {}}});
    r.start(kScript); // the library's first debug host
    r.waitForPause();
    r.end();
    for (auto _ : state) {
        timeStartToPause(state, r);
    }
}
BENCHMARK(debugRunStartToFirstPause)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The first debug run of the program, which starts the debug host too.
void firstDebugRunToFirstPause(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        DebugRunner r;
        r.session.setBreakpoints({{3, {}}});
        unloadBridge(); // a new library: no debug host yet
        loadBridgeFrom(BRIDGE_LIBRARY);
        timeStartToPause(state, r);
    }
}
BENCHMARK(firstDebugRunToFirstPause)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A step over in a pause to the next pause (its stack shown).
void stepToNextPause(benchmark::State &state)
{
    setUp();
    DebugRunner r;
    r.session.setBreakpoints({{3, {}}});
    r.start(kScript);
    if (!r.waitForPause())
        state.SkipWithError("no pause");
    r.session.setBreakpoints({});
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        r.session.stepOver();
        if (!r.waitForPause())
            state.SkipWithError("no pause after the step");
        state.SetIterationTime(seconds(from));
    }
    r.end();
}
BENCHMARK(stepToNextPause)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

const std::string kOrdinary = "$s = 0; for ($i = 0; $i < 1000; $i++) $s += $i; echo $s;";

void ordinaryRun(benchmark::State &state)
{
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        ScriptRunner runner;
        runner.runText(kOrdinary);
        state.SetIterationTime(seconds(from));
        if (runner.lastOutput() != "499500")
            state.SkipWithError("a wrong output");
    }
}

// Before any debug run of this library.
void ordinaryRunBeforeADebugRun(benchmark::State &state)
{
    unloadBridge();
    loadBridgeFrom(BRIDGE_LIBRARY);
    ordinaryRun(state);
}
BENCHMARK(ordinaryRunBeforeADebugRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

// After a debug run: its host stays for the next debug run, beside the ordinary one.
void ordinaryRunAfterADebugRun(benchmark::State &state)
{
    {
        DebugRunner r;
        r.start("echo 1;");
        r.end();
    }
    ordinaryRun(state);
}
BENCHMARK(ordinaryRunAfterADebugRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    bench::usePlainPhp();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unloadBridge();
    return 0;
}

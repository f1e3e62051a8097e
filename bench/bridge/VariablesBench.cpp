// 100 000 variables through the script runner and the real engine: the run that
// reads them back into an empty collection, and the next run, which sends them all
// (and reads them all back). Also the merge alone. Target: each run at most 0.5 s.
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace zelto;

namespace {
constexpr int kEntries = 100000;

const std::string kMakeEntries = "for ($i = 0; $i < " + std::to_string(kEntries) +
                                 "; ++$i) $_GET['name' . $i] = 'value' . $i;";

void readBack100000(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ScriptRunner runner;
        state.ResumeTiming();
        runner.runText(kMakeEntries);
        if (runner.variables().count() != kEntries)
            state.SkipWithError("the entries did not come back");
    }
}
BENCHMARK(readBack100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void nextRunSends100000(benchmark::State &state)
{
    ScriptRunner runner;
    runner.runText(kMakeEntries);
    for (auto _ : state) {
        runner.runText("echo count($_GET);");
        if (runner.lastOutput() != std::to_string(kEntries))
            state.SkipWithError("the entries did not reach the run");
    }
}
BENCHMARK(nextRunSends100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

std::string readBackText()
{
    std::string text;
    for (int i = 0; i < kEntries; ++i)
        text += "name" + std::to_string(i) + "=value" + std::to_string(i) + ";";
    return text;
}

void mergeIntoEmpty100000(benchmark::State &state)
{
    const std::string text = readBackText();
    for (auto _ : state) {
        state.PauseTiming();
        ScriptRunner runner;
        state.ResumeTiming();
        runner.variables().mergeVariablesText(text);
    }
}
BENCHMARK(mergeIntoEmpty100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void mergeIntoFull100000(benchmark::State &state)
{
    const std::string text = readBackText();
    ScriptRunner runner;
    runner.variables().mergeVariablesText(text);
    for (auto _ : state)
        runner.variables().mergeVariablesText(text); // every name found
}
BENCHMARK(mergeIntoFull100000)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv)
{
    loadBridgeFrom(BRIDGE_LIBRARY);
    if (!isBridgeLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unloadBridge();
    return 0;
}

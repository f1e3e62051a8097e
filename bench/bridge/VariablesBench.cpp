// 100 000 variables through the script runner and the real engine: the run that
// reads them back into an empty collection, and the next run, which sends them all
// (and reads them all back), beside a session of as many entries read and written by a
// request under `php -S`. Also the merge alone. Target: each run at most 0.5 s; the next
// run at most 1.5 times php's session request.
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"

#include <benchmark/benchmark.h>

#include "PhpSideBySide.h"

#include <cstdio>
#include <filesystem>

#include "PlainPhp.h"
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

// A session of kEntries entries read and written by a request under `php -S` (each
// request writes it: lazy_write off): the median of `times` requests after the one that
// made it; -1 when php's server did not answer.
double phpSessionRequestMs(int times)
{
    char name[] = "/tmp/zelto-bench-XXXXXX";
    if (!mkdtemp(name))
        return -1;
    const std::string folder = name;
    std::filesystem::create_directory(folder + "/sessions");
    if (FILE *f = std::fopen((folder + "/session.php").c_str(), "wb")) {
        const std::string script = "<?php session_start(); if (!$_SESSION) for ($i = 0; $i < " +
                                   std::to_string(kEntries) +
                                   "; ++$i) $_SESSION['name' . $i] = 'value' . $i; echo count($_SESSION);";
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    std::vector<double> t;
    {
        bench::PhpDevelopmentServer php(folder, {"session.save_path=" + folder + "/sessions", "session.lazy_write=0"});
        std::string head, body;
        php.get("/session.php", "", &body, &head);
        const std::string cookie = "Cookie: " + bench::cookieSet(head) + "\r\n";
        for (int i = 0; i < times; ++i) {
            const double ms = php.get("/session.php", cookie, &body);
            if (ms >= 0 && body == std::to_string(kEntries))
                t.push_back(ms);
        }
    }
    std::filesystem::remove_all(folder);
    return t.empty() ? -1 : bench::median(t);
}

void nextRunSends100000(benchmark::State &state)
{
    ScriptRunner runner;
    runner.runText(kMakeEntries);
    std::vector<double> t;
    for (auto _ : state) {
        const auto t0 = bench::Clock::now();
        runner.runText("echo count($_GET);");
        t.push_back(bench::ms(bench::Clock::now() - t0));
        if (runner.lastOutput() != std::to_string(kEntries))
            state.SkipWithError("the entries did not reach the run");
    }
    const double php = phpSessionRequestMs(15);
    state.counters["median_ms"] = bench::median(t);
    state.counters["php_S_session_ms"] = php;
    state.counters["ratio"] = bench::median(t) / php;
}
BENCHMARK(nextRunSends100000)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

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
    bench::usePlainPhp();
    loadBridgeFrom(BRIDGE_LIBRARY);
    if (!isBridgeLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unloadBridge();
    return 0;
}

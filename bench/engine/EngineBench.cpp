// Speed of the bridge library over the real engine, each figure beside what
// `php` takes for the same work in the same run:
//   trivial run on a warm engine (median), back-to-back runs per second,
//   100 MiB printed through the callback (in lines, in blocks, and the
//   callback alone), first run after load (host start included); through
//   the extension: a trivial run (beside a warm request of `php -S`), 100 MiB in
//   blocks and in lines into a pipe (beside `php -r ... | cat`, also through
//   zeltophp-run), where a warm trivial run's time goes (each stretch between the
//   boundaries of RunPhases.h, beside php -S's warm request), 100 000 carried variables read, and one
//   of them changed (each beside a session of as many entries under `php -S`), and the time from
//   StopRun to the return.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "PhpSideBySide.h"
#include "RunPhases.h"
#include "zeltophp.h"
#include "PlainPhp.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kTrivial[] = "echo 1;";
// 100 MiB printed as a page is: in lines, one echo of 100 bytes each.
const char k100MiBLines[] = "$l = str_repeat('x', 99) . \"\\n\"; for ($i = 0; $i < 1048576; $i++) echo $l;";
// 100 MiB in 100 echoes of 1 MiB: nothing but the per-byte callback left.
const char k100MiBBlocks[] = "$s = str_repeat('0123456789abcdef', 65536); for ($i = 0; $i < 100; $i++) echo $s;";

std::string g_sink;
void sink(int32_t ch) { g_sink.push_back(static_cast<char>(ch)); }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Spawns argv with stdout to /dev/null and waits: the wall time in ms.
double timeProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  double t = ms(Clock::now() - t0);
  posix_spawn_file_actions_destroy(&fa);
  return t;
}

double phpCliMs(const char* code, int times) {
  std::vector<double> t;
  for (int i = 0; i < times; ++i) t.push_back(timeProcess({ZELTO_PHP_CLI, "-r", code}));
  return median(t);
}

std::string g_self;

// Times warm runs as the workbench meets the engine: idle between runs, its
// spare child ready (one run first, so that the host is up). `run` makes one
// run and returns whether it printed "1" and did what else it must.
template <class Run>
void timeWarmRuns(benchmark::State& state, const char* failure, Run run) {
  run();
  std::vector<double> t;
  for (auto _ : state) {
    state.PauseTiming();
    usleep(5000);
    g_sink.clear();
    state.ResumeTiming();
    auto t0 = Clock::now();
    bool good = run();
    t.push_back(ms(Clock::now() - t0));
    if (!good || g_sink != "1") state.SkipWithError(failure);
  }
  state.counters["median_ms"] = median(t);
}

void BM_TrivialRunWarm(benchmark::State& state) {
  timeWarmRuns(state, "trivial run failed", [] { return ExecuteCode(kTrivial, sink) == 0; });
  state.counters["php_r_ms"] = phpCliMs(kTrivial, 20);
}
BENCHMARK(BM_TrivialRunWarm)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

void BM_BackToBackRuns(benchmark::State& state) {
  ExecuteCode(kTrivial, sink);
  for (auto _ : state) {
    g_sink.clear();
    if (ExecuteCode(kTrivial, sink) != 0) state.SkipWithError("trivial run failed");
  }
  state.SetItemsProcessed(state.iterations());  // items_per_second = runs per second
  state.counters["php_r_per_s"] = 1000.0 / phpCliMs(kTrivial, 20);
}
BENCHMARK(BM_BackToBackRuns)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The callback appends to a buffer, as the workbench's does.
void print100MiB(benchmark::State& state, const char* code) {
  g_sink.reserve(101u << 20);
  std::vector<double> t;
  for (auto _ : state) {
    g_sink.clear();
    auto t0 = Clock::now();
    int32_t rc = ExecuteCode(code, sink);
    t.push_back(ms(Clock::now() - t0));
    if (rc != 0 || g_sink.size() != (100u << 20)) state.SkipWithError("100 MiB run failed");
  }
  double ours = median(t);
  double highlighter = phpCliMs(code, 5);
  state.counters["median_ms"] = ours;
  state.counters["php_to_devnull_ms"] = highlighter;
  state.counters["ratio"] = ours / highlighter;
  state.SetBytesProcessed(state.iterations() * (100 << 20));
}

void BM_Print100MiBInLines(benchmark::State& state) { print100MiB(state, k100MiBLines); }
BENCHMARK(BM_Print100MiBInLines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Print100MiBInBlocks(benchmark::State& state) { print100MiB(state, k100MiBBlocks); }
BENCHMARK(BM_Print100MiBInBlocks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The floor under any 100 MiB: the callback alone, once per byte.
void BM_Callback100MiBAlone(benchmark::State& state) {
  std::string block(1u << 20, 'x');
  g_sink.reserve(101u << 20);
  OutputCharProc out = sink;
  for (auto _ : state) {
    g_sink.clear();
    for (int i = 0; i < 100; ++i)
      for (char c : block) out(static_cast<unsigned char>(c));
    benchmark::DoNotOptimize(g_sink.data());
  }
}
BENCHMARK(BM_Callback100MiBAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Times warm runs of `request` through the extension's run entry; a run is good
// when `good` holds of its result.
template <class Good>
void timeExtensionRuns(benchmark::State& state, const ZeltoRunRequest& request, const char* failure, Good good) {
  ZeltoRunResult result{};
  result.size = sizeof result;
  timeWarmRuns(state, failure, [&] { return ExecuteRun(&request, &result) == 0 && good(result); });
}

// As BM_TrivialRunWarm, through the extension's run entry (time and memory
// reported with the result).
void BM_TrivialRunWarmThroughExtension(benchmark::State& state) {
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, kTrivial, sink};
  timeExtensionRuns(state, request, "trivial run failed",
                    [](const ZeltoRunResult& result) { return result.peak_memory > 0; });
}
BENCHMARK(BM_TrivialRunWarmThroughExtension)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

// `php -S`'s warm request of a one-line script, as BM_TrivialRunWarm meets the
// engine: idle between requests, the median of `times`.
double phpServerTrivialMs(int times) {
  bench::ScriptFolder folder;
  folder.write("one.php", "<?php echo 1;");
  bench::PhpDevelopmentServer php(folder.path);
  std::vector<double> t;
  std::string body;
  for (int i = 0; i < 20; ++i) php.get("/one.php", "");
  for (int i = 0; i < times; ++i) {
    usleep(5000);
    double ms = php.get("/one.php", "", &body);
    if (ms < 0 || body != "1") return -1;
    t.push_back(ms);
  }
  return median(t);
}

// As BM_TrivialRunWarm, through the extension's run entry with the output in blocks,
// as the workbench runs (time and memory reported with the result); beside a warm
// request of a one-line script under `php -S`.
void BM_TrivialRunWarmInBlocks(benchmark::State& state) {
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = kTrivial;
  request.on_output = [](void*, const char* bytes, uint64_t length) { g_sink.append(bytes, length); };
  timeExtensionRuns(state, request, "trivial run failed",
                    [](const ZeltoRunResult& result) { return result.peak_memory > 0; });
  double php = phpServerTrivialMs(400);
  state.counters["php_S_request_ms"] = php;
  state.counters["ratio"] = state.counters["median_ms"] / php;
}
BENCHMARK(BM_TrivialRunWarmInBlocks)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

// The read end of the pipe the library writes each run's boundaries to (RunPhases.h),
// set up in main before the first run; -1 when it could not be.
int g_phases = -1;

// Drops the records of earlier runs.
void drainPhases() {
  char junk[4096];
  while (read(g_phases, junk, sizeof junk) > 0) {
  }
}

// The record of the run just made; false when there is none.
bool takePhases(zeltophp::wire::RunPhases& phases) {
  return read(g_phases, phases.ns.data(), sizeof phases.ns) == static_cast<ssize_t>(sizeof phases.ns);
}

// A stretch of the warm run between two boundaries, its median in microseconds
// reported as counter `name`.
struct Stretch {
  const char* name;
  zeltophp::wire::Phase from, to;
};

// The stretches of a run, from the library's entry to its return.
using zeltophp::wire::Phase;
const Stretch kRun[] = {
    {"1_encode_us", Phase::LibraryEntered, Phase::RequestEncoded},
    {"2_take_spare_us", Phase::RequestEncoded, Phase::SpareTaken},
    {"3_send_us", Phase::SpareTaken, Phase::RunSent},
    {"4_child_wakes_us", Phase::RunSent, Phase::ChildTookRun},
    {"5_decode_us", Phase::ChildTookRun, Phase::RequestDecoded},
    {"6_prepare_us", Phase::RequestDecoded, Phase::ScriptStarting},
    {"7_script_us", Phase::ScriptStarting, Phase::ScriptDone},
    {"8_shutdown_us", Phase::ScriptDone, Phase::RequestShutDown},
    {"9_take_result_us", Phase::RequestShutDown, Phase::ResultReady},
    {"10_result_to_library_us", Phase::ResultReady, Phase::LibraryHeardResult},
    {"11_report_us", Phase::LibraryHeardResult, Phase::LibraryReturning},
};

// Where the warm trivial run's time goes, boundary to boundary (RunPhases.h),
// medians over many runs, each run beside a warm request of `php -S` (one of ours,
// then one of php's, so that both meet the machine as it is at that moment). The
// caller's own clock gives the stretches before the library's entry and after its
// return. The spare's stretches happened before the run, while it waited.
void BM_TrivialRunWarmPhases(benchmark::State& state) {
  using zeltophp::wire::Phase;
  static const Stretch kSpare[] = {
      {"s_fork_us", Phase::ForkCalled, Phase::ChildStarted},
      {"s_request_startup_us", Phase::ChildStarted, Phase::ChildRequestStarted},
      {"s_streams_us", Phase::ChildRequestStarted, Phase::ChildWaiting},
      {"s_woke_to_fork_us", Phase::HostWoke, Phase::ForkCalled},
  };
  if (g_phases < 0) {
    state.SkipWithError("no pipe for the run's boundaries");
    return;
  }
  bench::ScriptFolder folder;
  folder.write("one.php", "<?php echo 1;");
  bench::PhpDevelopmentServer php(folder.path);
  for (int i = 0; i < 20; ++i) php.get("/one.php", "");
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = kTrivial;
  request.on_output = [](void*, const char* bytes, uint64_t length) { g_sink.append(bytes, length); };
  ZeltoRunResult result{};
  result.size = sizeof result;
  ExecuteRun(&request, &result);
  std::vector<double> total, entry, leave, php_ms;
  std::vector<std::vector<double>> run(std::size(kRun)), spare(std::size(kSpare));
  const auto us = [](int64_t from, int64_t to) { return (to - from) / 1000.0; };
  std::string body;
  for (auto _ : state) {
    state.PauseTiming();
    usleep(5000);
    g_sink.clear();
    drainPhases();
    state.ResumeTiming();
    const int64_t called = zeltophp::nowNs();
    const int32_t rc = ExecuteRun(&request, &result);
    const int64_t returned = zeltophp::nowNs();
    state.PauseTiming();
    zeltophp::wire::RunPhases p;
    if (rc != 0 || g_sink != "1" || !takePhases(p)) {
      state.SkipWithError("trivial run failed or reported no boundaries");
      break;
    }
    total.push_back(us(called, returned));
    entry.push_back(us(called, p.at(Phase::LibraryEntered)));
    leave.push_back(us(p.at(Phase::LibraryReturning), returned));
    for (size_t i = 0; i < std::size(kRun); ++i) run[i].push_back(us(p.at(kRun[i].from), p.at(kRun[i].to)));
    for (size_t i = 0; i < std::size(kSpare); ++i)
      if (p.at(kSpare[i].from) > 0) spare[i].push_back(us(p.at(kSpare[i].from), p.at(kSpare[i].to)));
    usleep(5000);
    const double t = php.get("/one.php", "", &body);
    if (t < 0 || body != "1") {
      state.SkipWithError("php -S failed");
      break;
    }
    php_ms.push_back(t);
    state.ResumeTiming();
  }
  state.counters["median_ms"] = median(total) / 1000;
  state.counters["php_S_request_ms"] = median(php_ms);
  state.counters["ratio"] = median(total) / 1000 / median(php_ms);
  state.counters["0_call_to_entry_us"] = median(entry);
  for (size_t i = 0; i < std::size(kRun); ++i) state.counters[kRun[i].name] = median(run[i]);
  state.counters["12_return_us"] = median(leave);
  for (size_t i = 0; i < std::size(kSpare); ++i) state.counters[kSpare[i].name] = median(spare[i]);
}
BENCHMARK(BM_TrivialRunWarmPhases)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

// The warm engine's run of `code` through the extension, its output in blocks into a
// pipe read by `cat >/dev/null`: ms from the call to cat's end, -1 on a failure.
double pipedExtensionRunMs(const char* code) {
  bench::CatSink cat;
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = code;
  request.context = &cat.in;
  request.on_output = bench::writeToPipe;
  ZeltoRunResult result{};
  result.size = sizeof result;
  if (!cat.good()) return -1;
  auto t0 = Clock::now();
  int32_t rc = ExecuteRun(&request, &result);
  cat.finish();
  return rc == 0 ? ms(Clock::now() - t0) : -1;
}

// 100 MiB printed on the warm engine into a pipe, less a trivial run the same way,
// beside `php -r ... | cat >/dev/null` less `php -r 'echo 1;' | cat >/dev/null`.
void print100MiBIntoAPipe(benchmark::State& state, const char* code) {
  pipedExtensionRunMs(kTrivial);
  std::vector<double> work, base;
  for (auto _ : state) {
    base.push_back(pipedExtensionRunMs(kTrivial));
    double t = pipedExtensionRunMs(code);
    if (t < 0) state.SkipWithError("100 MiB run failed");
    work.push_back(t);
  }
  double ours = median(work) - median(base);
  double php = bench::pipedCostMs({ZELTO_PHP_CLI, "-r", code}, {ZELTO_PHP_CLI, "-r", kTrivial}, 7);
  state.counters["median_ms"] = median(work);
  state.counters["cost_ms"] = ours;
  state.counters["php_cost_ms"] = php;
  state.counters["ratio"] = ours / php;
  state.SetBytesProcessed(state.iterations() * (100 << 20));
}
void BM_Print100MiBInBlocksIntoAPipe(benchmark::State& state) { print100MiBIntoAPipe(state, k100MiBBlocks); }
BENCHMARK(BM_Print100MiBInBlocksIntoAPipe)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
void BM_Print100MiBInLinesIntoAPipe(benchmark::State& state) { print100MiBIntoAPipe(state, k100MiBLines); }
BENCHMARK(BM_Print100MiBInLinesIntoAPipe)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// The same through the command-line tool, a process per run as `php` is:
// `zeltophp-run -r ... | cat >/dev/null` less its trivial run, beside php's.
void runTool100MiB(benchmark::State& state, const char* code) {
  double ours = 0, php = 0;
  for (auto _ : state) {
    ours = bench::pipedCostMs({ZELTOPHP_RUN_TOOL, "-r", code}, {ZELTOPHP_RUN_TOOL, "-r", kTrivial}, 7);
    php = bench::pipedCostMs({ZELTO_PHP_CLI, "-r", code}, {ZELTO_PHP_CLI, "-r", kTrivial}, 7);
    state.SetIterationTime(ours / 1000);
  }
  state.counters["cost_ms"] = ours;
  state.counters["php_cost_ms"] = php;
  state.counters["ratio"] = ours / php;
}
void BM_RunTool100MiBInBlocks(benchmark::State& state) { runTool100MiB(state, k100MiBBlocks); }
BENCHMARK(BM_RunTool100MiBInBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
void BM_RunTool100MiBInLines(benchmark::State& state) { runTool100MiB(state, k100MiBLines); }
BENCHMARK(BM_RunTool100MiBInLines)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

constexpr int kCarried = 100000;

// kCarried variables into a warm run and back, as the workbench carries them: the
// text handed to RegisterVariables, the run (through the extension), GetArray's
// text; beside a session of as many entries under `php -S`. A script that reads them
// (Arg 0) leaves them as they came, which its result says (as_sent 1): nothing travels
// back, and GetArray's text is made of the text sent. One that changes one of them
// (Arg 1) has all of them read back from its $_GET.
void carriedVariables(benchmark::State& state, const char* script, const char* changed_entry) {
  std::string vars;
  for (int i = 0; i < kCarried; ++i) vars += (i ? "&name" : "name") + std::to_string(i) + "=value" + std::to_string(i);
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = script;
  request.on_output = [](void*, const char* bytes, uint64_t length) { g_sink.append(bytes, length); };
  ZeltoRunResult result{};
  result.size = sizeof result;
  std::vector<double> t;
  std::vector<std::vector<double>> run(std::size(kRun));
  for (auto _ : state) {
    g_sink.clear();
    if (g_phases >= 0) drainPhases();
    auto t0 = Clock::now();
    RegisterVariables(vars.c_str());
    int32_t rc = ExecuteRun(&request, &result);
    const char* back = GetArray();
    t.push_back(ms(Clock::now() - t0));
    if (rc != 0 || g_sink != std::to_string(kCarried) || std::count(back, back + strlen(back), ';') != kCarried ||
        (*changed_entry && !strstr(back, changed_entry)))
      state.SkipWithError("the variables did not travel");
    zeltophp::wire::RunPhases p;
    if (g_phases >= 0 && takePhases(p))
      for (size_t i = 0; i < std::size(kRun); ++i) run[i].push_back((p.at(kRun[i].to) - p.at(kRun[i].from)) / 1000.0);
  }
  double php = bench::phpSessionRequestMs(kCarried, 15);
  for (size_t i = 0; i < std::size(kRun); ++i)
    if (!run[i].empty()) state.counters[kRun[i].name] = median(run[i]);
  state.counters["median_ms"] = median(t);
  state.counters["php_S_session_ms"] = php;
  state.counters["ratio"] = median(t) / php;
  state.counters["as_sent"] = result.variables_as_sent;
}
void BM_CarriedVariables100000(benchmark::State& state) {
  if (state.range(0) == 0)
    carriedVariables(state, "echo count($_GET);", "");
  else
    carriedVariables(state, "$_GET['name50000'] = 'changed'; echo count($_GET);", "name50000=changed;");
}
BENCHMARK(BM_CarriedVariables100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

// As BM_TrivialRunWarmThroughExtension, answering a web request: a cookie only
// (every run after a page set one), and a POST form. Such a run starts a
// request of its own instead of the one the spare started ahead.
void webRun(benchmark::State& state, const char* method, const char* type, const char* body, const char* cookie) {
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = kTrivial;
  request.out = sink;
  request.method = method;
  request.content_type = type;
  request.body = body;
  request.body_length = strlen(body);
  request.cookie = cookie;
  timeExtensionRuns(state, request, "web run failed", [](const ZeltoRunResult&) { return true; });
}
void BM_TrivialRunWithACookie(benchmark::State& state) { webRun(state, "GET", "", "", "PHPSESSID=abc"); }
BENCHMARK(BM_TrivialRunWithACookie)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();
void BM_TrivialRunAnsweringAPostForm(benchmark::State& state) {
  webRun(state, "POST", "application/x-www-form-urlencoded", "name=%D0%98%D0%B2%D0%B0%D0%BD&age=7", "");
}
BENCHMARK(BM_TrivialRunAnsweringAPostForm)->Unit(benchmark::kMillisecond)->Iterations(400)->UseRealTime();

// From StopRun (another thread, a CPU loop running) to the run entry's return
// with the output and the notice; then the next trivial run.
void BM_StopToReturn(benchmark::State& state) {
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "echo 'a'; flush(); while (1);", sink};
  ZeltoRunResult result{};
  result.size = sizeof result;
  std::vector<double> stop, next;
  for (auto _ : state) {
    g_sink.clear();
    Clock::time_point asked;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      asked = Clock::now();
      StopRun();
    });
    int32_t rc = ExecuteRun(&request, &result);
    Clock::time_point returned = Clock::now();
    stopper.join();
    stop.push_back(ms(returned - asked));
    state.SetIterationTime(std::chrono::duration<double>(returned - asked).count());
    if (rc != ZELTOPHP_STOPPED || g_sink.rfind("a", 0) != 0) state.SkipWithError("the stop failed");
    g_sink.clear();
    auto t0 = Clock::now();
    if (ExecuteCode(kTrivial, sink) != 0 || g_sink != "1") state.SkipWithError("the next run failed");
    next.push_back(ms(Clock::now() - t0));
  }
  state.counters["median_ms"] = median(stop);
  state.counters["max_ms"] = *std::max_element(stop.begin(), stop.end());
  state.counters["next_run_median_ms"] = median(next);
}
BENCHMARK(BM_StopToReturn)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

// A fresh process of this program that loads the library and times its first
// run, host start included, printing milliseconds.
int firstRunProbe() {
  auto t0 = Clock::now();
  int32_t rc = ExecuteCode(kTrivial, sink);
  double t = ms(Clock::now() - t0);
  printf("%.3f\n", rc == 0 && g_sink == "1" ? t : -1.0);
  return 0;
}

double probeOnce() {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  std::string flag = "--first-run-probe";
  char* argv[] = {g_self.data(), flag.data(), nullptr};
  pid_t pid;
  int err = posix_spawn(&pid, g_self.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  char buf[64] = {};
  ssize_t n = err == 0 ? read(pipefd[0], buf, sizeof buf - 1) : -1;
  close(pipefd[0]);
  if (err == 0) waitpid(pid, nullptr, 0);
  return n > 0 ? atof(buf) : -1;
}

void BM_FirstRunAfterLoad(benchmark::State& state) {
  std::vector<double> t;
  for (auto _ : state) {
    double v = probeOnce();
    if (v < 0) state.SkipWithError("first-run probe failed");
    t.push_back(v);
  }
  state.counters["median_ms"] = median(t);
  state.counters["max_ms"] = t.empty() ? 0 : *std::max_element(t.begin(), t.end());
  state.counters["php_r_ms"] = phpCliMs(kTrivial, 20);
}
BENCHMARK(BM_FirstRunAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::usePlainPhp();
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  g_self = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
  if (argc == 2 && strcmp(argv[1], "--first-run-probe") == 0) return firstRunProbe();
  // Each run's boundaries into a pipe of this process, never waited for (RunPhases.h).
  int phases[2];
  if (pipe2(phases, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_phases = phases[0];
    setenv("ZELTOPHP_PHASES_FD", std::to_string(phases[1]).c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

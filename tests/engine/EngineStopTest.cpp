// The extension: a run stopped from another thread (or from its own output),
// and what ExecuteRun reports with the result: the wall time and peak memory,
// the response and the diagnostics, as far as the caller's size reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

const std::string kStoppedNotice = "<br />\n<b>Fatal error</b>:  Скрипт остановлен пользователем<br />\n";

// The output of the run in progress, as the callback hands it over; `seen`
// tells another thread how many bytes have come.
std::string g_out;
std::atomic<size_t> g_seen{0};
void collect(int32_t ch) {
  g_out.push_back(static_cast<char>(ch));
  g_seen.store(g_out.size());
}

struct StoppableRun {
  std::string out;
  ZeltoRunResult result{};
};

StoppableRun executeRun(int32_t kind, const std::string& text) {
  g_out.clear();
  g_seen = 0;
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), kind, text.c_str(), collect};
  StoppableRun run;
  run.result.size = sizeof(ZeltoRunResult);
  int32_t code = ExecuteRun(&request, &run.result);
  EXPECT_EQ(code, run.result.code);
  run.out = g_out;
  return run;
}

// Runs `code`; once `wait_for` bytes have been printed and a little more
// time has passed, another thread calls StopRun (what it said: `stop_said`).
StoppableRun runAndStop(const std::string& code, size_t wait_for, int after_ms, int32_t& said) {
  std::atomic<bool> done{false};
  std::atomic<int32_t> stop_said{-1};
  // Counted from this run on before the stopper looks: what a run before printed
  // would otherwise start the stopper's wait before this run has begun.
  g_seen = 0;
  std::thread stopper([&] {
    while (!done && g_seen.load() < wait_for) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    if (!done) stop_said = StopRun();
  });
  StoppableRun run = executeRun(ZELTOPHP_RUN_CODE, code);
  done = true;
  stopper.join();
  said = stop_said;
  return run;
}

TEST(EngineStop, StopEndsTheRunWhateverTheScriptDoes) {
  // The wall-clock limit is far away: only the stop can end these runs soon.
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "20000");
  const char* runaways[] = {
      "echo 'before'; flush(); while (1);",
      "echo 'before'; flush(); sleep(100);",
      // A blocking read, from a program the script started; such programs
      // outlive the stop (their stderr is kept off the test's own).
      "echo 'before'; flush(); $p = popen('exec sleep 30 2>/dev/null', 'r'); fread($p, 10);",
      "echo 'before'; flush(); system('exec sleep 30 2>/dev/null');",
      "echo 'before'; flush(); $s = stream_socket_server('tcp://127.0.0.1:0'); stream_socket_accept($s, 100);",
  };
  for (const char* code : runaways) {
    Clock::time_point start = Clock::now();
    int32_t said = -1;
    StoppableRun run = runAndStop(code, 6, 100, said);
    EXPECT_EQ(said, 1) << "a run was in progress when StopRun came";
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(run.result.code, ZELTOPHP_STOPPED) << code;
    EXPECT_EQ(run.out, "before" + kStoppedNotice) << code;
    EXPECT_LT(seconds, 10.0) << code << ": ended by the stop, not by a limit";
    EXPECT_EQ(run.result.peak_memory, -1) << "a stopped script has no end to measure at";
    EXPECT_GT(run.result.wall_time_ns, 100 * 1000000LL) << "the run lasted until the stop";
    EXPECT_STREQ(GetArray(), "") << "a run stopped early reads no variables back";

    RegisterVariables("a=1");
    RunResult next = runCode("echo 'healthy ', $_GET['a'];");
    EXPECT_EQ(next.out, "healthy 1") << "after " << code;
    EXPECT_EQ(next.code, 0);
  }
}

TEST(EngineStop, AStopWithoutARunIsNothingAndIsNotKeptForTheNext) {
  EXPECT_EQ(StopRun(), 0);
  RunResult next = runCode("usleep(300000); echo 'whole';");
  EXPECT_EQ(next.out, "whole");
  EXPECT_EQ(next.code, 0);
}

TEST(EngineStop, AStopFromTheRunsOwnOutputEndsIt) {
  static int32_t said = -1;
  said = -1;
  g_out.clear();
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "echo 'x'; flush(); sleep(100); echo 'never';",
                          [](int32_t ch) {
                            g_out.push_back(static_cast<char>(ch));
                            if (said < 0) said = StopRun();
                          }};
  ZeltoRunResult result{};
  result.size = sizeof result;
  EXPECT_EQ(ExecuteRun(&request, &result), ZELTOPHP_STOPPED);
  EXPECT_EQ(said, 1);
  EXPECT_EQ(g_out, "x" + kStoppedNotice);
  EXPECT_EQ(runCode("echo 2;").out, "2");
}

TEST(EngineStop, AStopThatComesAsTheScriptEndsLeavesItsResult) {
  // The script ends by itself before the stop: its result stands, and
  // nothing of the stop is left for the next run.
  int32_t said = -1;
  StoppableRun run = runAndStop("echo 'done';", 4, 0, said);
  EXPECT_TRUE(run.result.code == 0 || run.result.code == ZELTOPHP_STOPPED) << run.result.code;
  if (run.result.code == 0) {
    EXPECT_EQ(run.out, "done");
  }
  RunResult next = runCode("usleep(200000); echo 'next';");
  EXPECT_EQ(next.out, "next");
}

TEST(EngineMeasures, ExecuteRunReportsWallTimeAndPeakMemory) {
  StoppableRun big = executeRun(ZELTOPHP_RUN_CODE, "echo strlen(str_repeat('x', 10 << 20));");
  EXPECT_EQ(big.out, "10485760");
  EXPECT_EQ(big.result.code, 0);
  EXPECT_GE(big.result.peak_memory, 10LL << 20);
  EXPECT_GT(big.result.wall_time_ns, 0);

  // The figure is what the script itself would read at its end.
  StoppableRun self =
      executeRun(ZELTOPHP_RUN_CODE, "$a = range(1, 300000); unset($a); echo memory_get_peak_usage(true);");
  EXPECT_EQ(std::to_string(self.result.peak_memory), self.out);

  StoppableRun slow = executeRun(ZELTOPHP_RUN_CODE, "usleep(200000);");
  EXPECT_GE(slow.result.wall_time_ns, 200 * 1000000LL);
  EXPECT_LT(slow.result.wall_time_ns, 20000 * 1000000LL);
}

TEST(EngineMeasures, ExecuteRunRunsAsTheFourEntriesDo) {
  TempDir dir;
  auto file = dir.write("page.php", "<b><?php echo $_GET['n'] * 2; $_GET['back'] = 'yes';");
  RegisterVariables("n=21");
  StoppableRun run = executeRun(ZELTOPHP_RUN_FILE, file.string());
  EXPECT_EQ(run.out, "<b>42");
  EXPECT_EQ(run.result.code, 0);
  EXPECT_STREQ(GetArray(), "n=21;back=yes;");

  StoppableRun exited = executeRun(ZELTOPHP_RUN_CODE, "echo 'bye'; exit(7);");
  EXPECT_EQ(exited.result.code, 7);
  EXPECT_EQ(exited.out, "bye");
  EXPECT_GT(exited.result.peak_memory, 0) << "exit() is an end of the script's own";
}

TEST(EngineMeasures, BadRequestsAndSmallResultsAreHandled) {
  ZeltoRunResult result{};
  result.size = sizeof result;
  EXPECT_EQ(ExecuteRun(nullptr, &result), ZELTOPHP_BAD_ARGUMENT);
  EXPECT_EQ(result.code, ZELTOPHP_BAD_ARGUMENT);

  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "echo 1;", collect};
  EXPECT_EQ(ExecuteRun(&request, nullptr), ZELTOPHP_BAD_ARGUMENT);
  ZeltoRunRequest small = request;
  small.size = 4;
  EXPECT_EQ(ExecuteRun(&small, &result), ZELTOPHP_BAD_ARGUMENT);
  ZeltoRunRequest unknown = request;
  unknown.kind = 9;
  EXPECT_EQ(ExecuteRun(&unknown, &result), ZELTOPHP_BAD_ARGUMENT);

  // An older caller's result that ends after the code: nothing past it is written.
  struct {
    ZeltoRunResult result;
  } old{};
  old.result.size = offsetof(ZeltoRunResult, code) + sizeof(int32_t);
  old.result.wall_time_ns = 12345;
  old.result.peak_memory = 678;
  g_out.clear();
  EXPECT_EQ(ExecuteRun(&request, &old.result), 0);
  EXPECT_EQ(g_out, "1");
  EXPECT_EQ(old.result.wall_time_ns, 12345);
  EXPECT_EQ(old.result.peak_memory, 678);

  ZeltoRunRequest no_text{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, nullptr, collect};
  g_out.clear();
  EXPECT_EQ(ExecuteRun(&no_text, &result), ZELTOPHP_BAD_ARGUMENT);
  EXPECT_THAT(g_out, HasSubstr("Не задан текст скрипта для выполнения"));
}

// A result as a caller that zeroes nothing leaves it: each field holds a mark.
const char kMark[] = "mark";
ZeltoRunResult markedResult(uint32_t size) {
  ZeltoRunResult r;
  memset(&r, 0x5a, sizeof r);
  r.size = size;
  r.status = 7;
  r.diagnostics_count = 7;
  r.diagnostics = reinterpret_cast<const ZeltoPhpDiagnostic*>(kMark);
  r.headers = kMark;
  r.errors = kMark;
  r.errors_length = 7;
  return r;
}

TEST(EngineMeasures, TheResponseAndTheDiagnosticsComeWithTheResult) {
  const char* code = "header('X-A: 1'); http_response_code(404); fwrite(STDERR, 'err'); echo $x;";
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, code, collect};
  ZeltoRunResult full = markedResult(sizeof(ZeltoRunResult));
  EXPECT_EQ(ExecuteRun(&request, &full), 0);
  EXPECT_EQ(full.status, 404);
  EXPECT_THAT(full.headers, HasSubstr("X-A: 1\r\n"));
  EXPECT_EQ(std::string(full.errors, full.errors_length), "err");
  ASSERT_EQ(full.diagnostics_count, 1);
  EXPECT_STREQ(full.diagnostics[0].message, "Undefined variable $x");
  // Valid until the next run: the other entries leave them be.
  EXPECT_STREQ(GetArray(), "");
  RegisterVariables("a=1");
  EXPECT_EQ(StopRun(), 0);
  EXPECT_STREQ(full.diagnostics[0].message, "Undefined variable $x");
  EXPECT_THAT(full.headers, HasSubstr("X-A: 1\r\n"));

  // The first version's result, and one that ends inside the new fields:
  // nothing past the size is written, a table or text never without its count.
  const struct {
    uint32_t size;
    bool status, diagnostics, headers, errors;
  } sizes[] = {
      {static_cast<uint32_t>(offsetof(ZeltoRunResult, peak_memory) + sizeof(int64_t)), false, false, false, false},
      {static_cast<uint32_t>(offsetof(ZeltoRunResult, status) + sizeof(int32_t)), true, false, false, false},
      {static_cast<uint32_t>(offsetof(ZeltoRunResult, diagnostics_count) + sizeof(int32_t)), true, false, false, false},
      {static_cast<uint32_t>(offsetof(ZeltoRunResult, headers) + sizeof(const char*)), true, true, true, false},
      {static_cast<uint32_t>(offsetof(ZeltoRunResult, errors) + sizeof(const char*)), true, true, true, false},
      {sizeof(ZeltoRunResult), true, true, true, true},
  };
  for (const auto& c : sizes) {
    RegisterVariables("");
    ZeltoRunResult r = markedResult(c.size);
    EXPECT_EQ(ExecuteRun(&request, &r), 0) << c.size;
    EXPECT_EQ(r.code, 0) << c.size;
    EXPECT_GT(r.peak_memory, 0) << c.size;
    EXPECT_EQ(r.status, c.status ? 404 : 7) << c.size;
    EXPECT_EQ(r.diagnostics_count, c.diagnostics ? 1 : 7) << c.size;
    EXPECT_EQ(r.diagnostics != reinterpret_cast<const ZeltoPhpDiagnostic*>(kMark), c.diagnostics) << c.size;
    EXPECT_EQ(r.headers != kMark, c.headers) << c.size;
    EXPECT_EQ(r.errors != kMark, c.errors) << c.size;
    EXPECT_EQ(r.errors_length, c.errors ? 3u : 7u) << c.size;
  }

  // A run that did not start, or did not end by itself, carries empty ones.
  ZeltoRunRequest unknown = request;
  unknown.kind = 9;
  ZeltoRunRequest crash{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE,
                        "header('X-A: 1'); echo $x; posix_kill(posix_getpid(), 9);", collect};
  for (const ZeltoRunRequest* bad : {&unknown, &crash}) {
    ZeltoRunResult r = markedResult(sizeof(ZeltoRunResult));
    EXPECT_EQ(ExecuteRun(bad, &r), bad == &crash ? ZELTOPHP_CRASHED : ZELTOPHP_BAD_ARGUMENT);
    EXPECT_EQ(r.status, 0);
    EXPECT_STREQ(r.headers, "");
    ASSERT_NE(r.errors, nullptr);
    EXPECT_EQ(r.errors_length, 0u);
    EXPECT_NE(r.diagnostics, nullptr);
    EXPECT_EQ(r.diagnostics_count, 0);
  }
}

TEST(EngineMeasures, ARunRefusedWhileAnotherIsInProgressReportsNothingOfIt) {
  // From the output callback: the run in progress holds the library.
  static ZeltoRunResult inner;
  static int32_t inner_code = 0;
  inner = markedResult(sizeof(ZeltoRunResult));
  inner_code = 0;
  g_out.clear();
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "http_response_code(404); echo $x; echo 'a';",
                          [](int32_t ch) {
                            g_out.push_back(static_cast<char>(ch));
                            if (inner_code == 0) {
                              ZeltoRunRequest again{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "echo 1;", nullptr};
                              inner_code = ExecuteRun(&again, &inner);
                            }
                          }};
  ZeltoRunResult outer{};
  outer.size = sizeof outer;
  EXPECT_EQ(ExecuteRun(&request, &outer), 0);
  EXPECT_EQ(outer.status, 404);
  EXPECT_EQ(inner_code, ZELTOPHP_BUSY);
  EXPECT_EQ(inner.status, 0);
  EXPECT_STREQ(inner.headers, "");
  EXPECT_EQ(inner.errors_length, 0u);
  EXPECT_EQ(inner.diagnostics_count, 0);
  EXPECT_NE(inner.diagnostics, nullptr);
}

}  // namespace
}  // namespace zeltophp::test

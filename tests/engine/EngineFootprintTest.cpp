// What the engine host keeps over many runs: after runs of every kind (ending well,
// by a fatal error, an exception, exit(), a crash, a stop; printing much, keeping a
// session, reading $_GET back, building a large array, leaving a program behind) the
// host holds the mappings, descriptors and memory it held before, and so does the
// caller. Read from /proc, with margins for the spares being made at that moment.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;

// What a process holds, as /proc shows it.
struct Footprint {
  long mappings = 0;
  long descriptors = 0;
  long rss_kb = 0;
  long caller_descriptors = 0;  // this process's, the library's among them
  bool operator==(const Footprint&) const = default;
};

long entriesIn(const std::string& folder) {
  long n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

Footprint footprintOf(pid_t host) {
  Footprint f;
  const std::string proc = "/proc/" + std::to_string(host);
  std::ifstream maps(proc + "/maps");
  for (std::string line; std::getline(maps, line);) ++f.mappings;
  f.descriptors = entriesIn(proc + "/fd");
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kb = std::atol(line.c_str() + 6);
  f.caller_descriptors = entriesIn("/proc/self/fd");
  return f;
}

// The host's footprint once it is idle: its last child gone and its spares made (the
// same counts three readings in a row), or the last reading after 10 s.
Footprint settledFootprintOf(pid_t host) {
  Footprint last = footprintOf(host);
  int same = 0;
  for (int i = 0; i < 500 && same < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Footprint now = footprintOf(host);
    Footprint counts = now, last_counts = last;
    counts.rss_kb = last_counts.rss_kb = 0;  // the spares' start-up moves it a little
    same = counts == last_counts ? same + 1 : 0;
    last = now;
  }
  return last;
}

const std::string kSessionCookie = "PHPSESSID=footprint" + std::string(17, '0');

// A kind of run and what it must give; `n` counts the runs of that kind from 0.
struct Kind {
  const char* name;
  std::function<void(int n)> run;
};

const Kind kKinds[] = {
    {"plain", [](int) { EXPECT_EQ(runCode("echo 'plain';").out, "plain"); }},
    {"fatal error",
     [](int) {
       RunResult r = runCode("zelto_no_such_function();");
       EXPECT_EQ(r.code, 255);
       EXPECT_THAT(r.out, HasSubstr("Call to undefined function"));
     }},
    {"exception",
     [](int) {
       RunResult r = runCode("throw new RuntimeException('thrown');");
       EXPECT_EQ(r.code, 255);
       EXPECT_THAT(r.out, HasSubstr("Uncaught RuntimeException: thrown"));
     }},
    {"exit(7)",
     [](int) {
       RunResult r = runCode("echo 'bye'; exit(7);");
       EXPECT_EQ(r.code, 7);
       EXPECT_EQ(r.out, "bye");
     }},
    {"300 KB printed", [](int) { EXPECT_EQ(runCode("echo str_repeat('x', 300000);").out, std::string(300000, 'x')); }},
    {"session",
     [](int n) {
       ZeltoRunRequest web{};
       web.cookie = kSessionCookie.c_str();
       RunResult r =
           runCodeAnswering("session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo $_SESSION['n'];", web);
       EXPECT_EQ(r.out, std::to_string(n + 1));
     }},
    {"$_GET read back",
     [](int n) {
       RegisterVariables(("a=" + std::to_string(n)).c_str());
       EXPECT_EQ(runCode("$_GET['next'] = $_GET['a'] + 1; echo 'read';").out, "read");
       EXPECT_THAT(GetArray(), HasSubstr("next=" + std::to_string(n + 1) + ";"));
     }},
    {"200 000 elements",
     [](int) {
       EXPECT_EQ(runCode("$a = range(1, 200000); echo count($a), ' ', array_sum($a);").out, "200000 20000100000");
     }},
    {"crash",
     [](int) {
       RunResult r = runCode("posix_kill(posix_getpid(), SIGSEGV);");
       EXPECT_EQ(r.code, ZELTOPHP_CRASHED) << r.out;
     }},
    {"stopped",
     [](int) {
       RunResult r =
           runServed(ZELTOPHP_RUN_CODE, "echo 'a'; flush(); sleep(10);", ZeltoRunRequest{}, kBlocks | kStopOnOutput);
       EXPECT_EQ(r.code, ZELTOPHP_STOPPED) << r.out;
     }},
    {"program left behind",
     [](int) { EXPECT_EQ(runCode("exec('sleep 30 > /dev/null 2>&1 &'); echo 'left';").out, "left"); }},
};

TEST(EngineFootprint, RunsOfEveryKindLeaveTheHostHoldingWhatItHeld) {
  const pid_t host = static_cast<pid_t>(std::atol(runCode("echo posix_getppid();").out.c_str()));
  ASSERT_GT(host, 1);
  // A round of every kind first: whatever PHP and the library set up once is there.
  for (const Kind& kind : kKinds) kind.run(0);
  const Footprint before = settledFootprintOf(host);
  constexpr int kRounds = 30;
  for (int round = 1; round <= kRounds; ++round) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      kind.run(round);
    }
    if (::testing::Test::HasFailure()) break;
  }
  ASSERT_EQ(std::atol(runCode("echo posix_getppid();").out.c_str()), host) << "the host was replaced";
  const Footprint after = settledFootprintOf(host);
  // A spare more or less being made, and one child exiting, is all the difference.
  EXPECT_LE(after.mappings, before.mappings + 8) << before.mappings << " mappings before";
  EXPECT_LE(after.descriptors, before.descriptors + 6) << before.descriptors << " descriptors before";
  EXPECT_LE(after.caller_descriptors, before.caller_descriptors + 6) << before.caller_descriptors << " before";
  EXPECT_LE(after.rss_kb, before.rss_kb + 6 * 1024) << before.rss_kb << " kB before";
}

}  // namespace
}  // namespace zeltophp::test

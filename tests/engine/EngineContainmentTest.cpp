// What a script can reach: nothing of a run outlives it, its signals stay in
// the run, no other process takes the engine over, no run takes all memory,
// no error message is lost, and no entry waits for good on a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "zeltophp.h"

extern char** environ;

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;

bool alive(pid_t pid) {
  // A zombie is gone for this purpose: it only waits to be reaped.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
  return line[line.rfind(')') + 2] != 'Z';
}

// True when none of `pids` is alive within `ms` milliseconds.
bool allGoneWithin(const std::vector<pid_t>& pids, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    bool any = false;
    for (pid_t pid : pids) any = any || alive(pid);
    if (!any) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<pid_t> pidsIn(const std::string& text) {
  std::istringstream words(text);
  std::vector<pid_t> pids;
  for (long pid; words >> pid;)
    if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Every way a script starts a process that would go on after it: each prints
// the new process's pid.
constexpr char kLeaveProcesses[] =
    "$p = pcntl_fork(); if ($p == 0) { sleep(120); exit; } echo $p, ' ';"
    "exec('sleep 100 > /dev/null 2>&1 & echo $!', $o); echo $o[0], ' ';"
    "$q = proc_open('exec sleep 100', [], $pipes); echo proc_get_status($q)['pid'], ' ';"
    // A new session of its own leaves the run's process group.
    "exec('setsid sleep 100 > /dev/null 2>&1 & echo $!', $s); echo $s[0], ' ';";

TEST(EngineContainment, NothingARunStartsOutlivesIt) {
  RunResult r = runCode(kLeaveProcesses);
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<pid_t> pids = pidsIn(r.out);
  ASSERT_EQ(pids.size(), 4u) << r.out;
  EXPECT_TRUE(allGoneWithin(pids, 1000)) << r.out;
  EXPECT_EQ(runCode("echo 'next';").out, "next");
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(EngineContainment, NothingARunStartsOutlivesAHostKilledUnderIt) {
  static std::string out;
  out.clear();
  int32_t code = ExecuteCode(
      "exec('sleep 100 > /dev/null 2>&1 & echo $!', $o); echo $o[0], ' ', pcntl_fork() ?: sleep(100), ' ';"
      "usleep(100000); posix_kill(posix_getppid(), 9); sleep(10);",
      [](int32_t ch) { out.push_back(char(ch)); });
  EXPECT_EQ(code, ZELTOPHP_NO_ENGINE) << out;
  std::vector<pid_t> pids = pidsIn(out);
  ASSERT_GE(pids.size(), 2u) << out;
  EXPECT_TRUE(allGoneWithin(pids, 1000)) << out;
  EXPECT_EQ(runCode("echo 'next';").out, "next");
}

TEST(EngineContainment, NothingOfTheEngineOutlivesTheProgram) {
  // The program ends (killed, mid-run) while its run has processes of its own.
  TempDir dir;
  std::filesystem::path pids_file = dir.path() / "pids";
  std::string code = "ob_start();" + std::string(kLeaveProcesses) + "echo posix_getppid();" + "file_put_contents('" +
                     pids_file.string() + "', ob_get_clean()); sleep(100);";
  std::string runner = std::filesystem::path(PROGRAMS_DIR) / "zeltophp-run";
  char* argv[] = {runner.data(), const_cast<char*>("-r"), code.data(), nullptr};
  pid_t program = -1;
  ASSERT_EQ(posix_spawn(&program, runner.c_str(), nullptr, nullptr, argv, environ), 0);
  std::string text;
  for (int i = 0; i < 1000 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(pids_file);
    std::getline(in, text);
  }
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  std::vector<pid_t> pids = pidsIn(text);
  ASSERT_EQ(pids.size(), 5u) << text;  // and the host
  EXPECT_TRUE(allGoneWithin(pids, 2000)) << text;
}

TEST(EngineContainment, AScriptsSignalsToItsGroupReachOnlyTheRun) {
  RunResult r = runCode(
      "echo posix_getsid(0) == posix_getsid(posix_getppid()) ? 's' : '-', ' ', "
      "posix_getsid(0), ' '; posix_kill(0, SIGTERM); sleep(5); echo 'not reached';");
  // Still here: the signal reached only the run.
  EXPECT_EQ(r.code, ZELTOPHP_CRASHED) << r.out;
  EXPECT_THAT(r.out, HasSubstr("сигнал 15"));
  EXPECT_THAT(r.out, ::testing::StartsWith("s "));
  pid_t session = static_cast<pid_t>(std::stol(r.out.substr(2)));
  EXPECT_NE(session, getsid(0)) << "the engine has a session of its own";
  EXPECT_EQ(runCode("echo 'next';").out, "next");
}

// Runs `f` on a thread of its own whose effective capabilities lack
// CAP_SYS_PTRACE (capabilities are per thread), so that a process of the same
// user, and not only a non-root one, is seen as what it is.
template <typename F>
void withoutPtraceCapability(F f) {
  std::thread t([&] {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &head, data), 0);
    data[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
    ASSERT_EQ(syscall(SYS_capset, &head, data), 0);
    f();
  });
  t.join();
}

// Whether this thread can copy descriptor `fd` of process `pid`.
bool canTakeDescriptor(pid_t pid, int fd) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  int taken = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
  close(pidfd);
  if (taken < 0) return false;
  close(taken);
  return true;
}

TEST(EngineContainment, NoOtherProcessCanTakeTheHostOrARunOver) {
  static pid_t run_child = 0;
  static std::string out;
  static bool host_open = true, child_open = true, plain_open = false;
  out.clear();
  int32_t code = ExecuteCode("echo posix_getppid(), ' ', posix_getpid(), \"\\n\"; usleep(300000);", [](int32_t ch) {
    out.push_back(char(ch));
    if (ch != '\n') return;
    std::vector<pid_t> pids = pidsIn(out);
    if (pids.size() != 2) return;
    run_child = pids[1];
    // A process of this user that is dumpable, for comparison.
    pid_t plain = fork();
    if (plain == 0) {
      pause();
      _exit(0);
    }
    withoutPtraceCapability([&] {
      plain_open = canTakeDescriptor(plain, 0);
      host_open = canTakeDescriptor(pids[0], 3);
      child_open = canTakeDescriptor(pids[1], 5);
    });
    kill(plain, SIGKILL);
    waitpid(plain, nullptr, 0);
  });
  ASSERT_EQ(code, 0) << out;
  ASSERT_GT(run_child, 0) << out;
  // Without pidfd_getfd, or where no process may take another's descriptors at all
  // (a seccomp filter, Yama), there is nothing to compare with.
  if (!plain_open) GTEST_SKIP() << "this system lets no process take a dumpable process's descriptors";
  EXPECT_FALSE(host_open) << "the host's control socket";
  EXPECT_FALSE(child_open) << "the run's socket";
}

TEST(EngineContainment, NoRunTakesMoreMemoryThanItsCap) {
  RunResult r = runCode("ini_set('memory_limit', '-1'); echo 'a'; $s = str_repeat('x', 8 << 30); echo strlen($s);");
  EXPECT_EQ(r.code, 255) << r.out;
  EXPECT_THAT(r.out, ::testing::StartsWith("a<br />\n<b>Fatal error</b>:  Не хватило памяти"));
  RunResult next = runCode("echo strlen(str_repeat('x', 64 << 20));");
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(next.out, std::to_string(64 << 20));
}

TEST(EngineContainment, TheFatalErrorOfAnOutputHandlerIsShown) {
  const char* const scripts[] = {
      "echo 'a'; ob_start(function () { ob_start(); }); echo 'b';",
      "echo 'a'; ob_start(fn($s) => ob_get_flush()); echo 'b';",
  };
  for (const char* script : scripts) {
    RunResult r = runCode(script);
    EXPECT_EQ(r.code, 255) << script;
    EXPECT_THAT(r.out, HasSubstr("(): Cannot use output buffering in output buffering display handlers"))
        << script << "\n"
        << r.out;
  }
}

TEST(EngineContainment, NoEntryWaitsForARunInProgress) {
  struct Seen {
    std::string out, inner_array, thread_array, thread_out;
    int32_t thread_code = 1;
    bool done = false;
  };
  static Seen seen;
  seen = {};
  RegisterVariables("kept=1");
  int32_t code = ExecuteCode("echo 'x'; $_GET['b'] = 2;", [](int32_t ch) {
    seen.out.push_back(char(ch));
    if (ch != 'x' || seen.done) return;
    seen.done = true;
    // From the callback itself, and from another thread while this run is on.
    RegisterVariables("inner=1");
    seen.inner_array = GetArray();
    std::thread other([] {
      RegisterVariables("other=1");
      seen.thread_array = GetArray();
      static std::string* sink = &seen.thread_out;
      seen.thread_code = ExecuteCode("echo 'y';", [](int32_t c) { sink->push_back(char(c)); });
    });
    other.join();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.out, "x");
  EXPECT_EQ(seen.inner_array, "");
  EXPECT_EQ(seen.thread_array, "");
  EXPECT_EQ(seen.thread_code, ZELTOPHP_BUSY);
  EXPECT_THAT(seen.thread_out, ::testing::StartsWith("<br />\n<b>Fatal error</b>:  "));
  // The refused calls changed nothing: the run's own read-back is there.
  EXPECT_STREQ(GetArray(), "kept=1;b=2;");
  EXPECT_EQ(runCode("echo implode(',', array_keys($_GET));").out, "");
}

}  // namespace
}  // namespace zeltophp::test

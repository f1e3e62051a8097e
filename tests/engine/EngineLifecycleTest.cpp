// The engine host as the caller sees it: started on first use, started again
// after it died, and never a danger to the caller's process.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <vector>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;

TEST(EngineHost, AHostKilledDuringARunIsReportedAndReplaced) {
  RunResult r = runCode(kKillHostScript);
  EXPECT_EQ(r.code, ZELTOPHP_NO_ENGINE);
  EXPECT_THAT(r.out, ::testing::StartsWith("going<br />\n<b>Fatal error</b>:  "));
  EXPECT_THAT(r.out, HasSubstr("неожиданно остановился"));
  RunResult next = runCode("echo 'healthy';");
  EXPECT_EQ(next.out, "healthy");
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(zombieChildren(), 0);
}

// State letter of a process in /proc ('Z' for a zombie), 0 when it is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  return line[line.rfind(')') + 2];
}

TEST(EngineHost, AHostThatDiedWhileIdleIsReplacedWithoutTheRunNoticing) {
  // The host is killed after the run ended (by this process: nothing a run
  // starts outlives it).
  RunResult r = runCode("echo posix_getppid();");
  ASSERT_EQ(r.code, 0) << r.out;
  pid_t host = static_cast<pid_t>(std::stol(r.out));
  ASSERT_EQ(kill(host, SIGKILL), 0);
  for (int i = 0; i < 1000 && processState(host) != 'Z'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(processState(host), 'Z') << "the host should have been killed";
  RegisterVariables("k=v");
  RunResult next = runCode("echo $_GET['k'];");
  EXPECT_EQ(next.out, "v");
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(EngineHost, SparesThatDiedWhileIdleArePassedOver) {
  // Every child of the host (the spares waiting for the next runs) is
  // killed after the run ended, the run's own child among them.
  RunResult r = runCode(
      "$h = posix_getppid();"
      "echo $h, ' ', trim(file_get_contents(\"/proc/$h/task/$h/children\"));");
  ASSERT_EQ(r.code, 0) << r.out;
  std::istringstream words(r.out);
  pid_t host = 0;
  words >> host;
  std::vector<pid_t> spares;
  for (pid_t pid; words >> pid;)
    if (pid != 0) spares.push_back(pid);
  ASSERT_FALSE(spares.empty()) << r.out;
  for (pid_t pid : spares) kill(pid, SIGKILL);
  // Killed children of the host are reaped by it and leave /proc.
  auto anyLeft = [&] {
    for (pid_t pid : spares)
      if (processState(pid) != 0) return true;
    return false;
  };
  for (int i = 0; i < 1000 && anyLeft(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(anyLeft()) << "the spares should have been killed";
  ASSERT_NE(processState(host), 0);
  RegisterVariables("k=v");
  RunResult next = runCode("echo $_GET['k'], posix_getppid() === " + std::to_string(host) + " ? ' same host' : '';");
  EXPECT_EQ(next.out, "v same host");
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(EngineHost, AHostThatCannotStartIsReportedUntilItCan) {
  runCode(kKillHostScript);
  {
    ScopedEnv missing("ZELTOPHP_HOST", "/nonexistent/zeltophp-host");
    RunResult r = runCode("echo 'never';");
    EXPECT_EQ(r.code, ZELTOPHP_NO_ENGINE);
    EXPECT_THAT(r.out, ::testing::StartsWith("<br />\n<b>Fatal error</b>:  Не удалось запустить движок PHP"));
    EXPECT_THAT(r.out, HasSubstr("/nonexistent/zeltophp-host: No such file or directory"));
  }
  {
    // A host that starts but is not ours ends at once: also a clear failure.
    ScopedEnv wrong("ZELTOPHP_HOST", "/bin/true");
    RunResult r = runCode("echo 'never';");
    EXPECT_EQ(r.code, ZELTOPHP_NO_ENGINE);
    EXPECT_THAT(r.out, HasSubstr("завершился при запуске"));
  }
  RunResult r = runCode("echo 'healthy';");
  EXPECT_EQ(r.out, "healthy");
  EXPECT_EQ(zombieChildren(), 0);
}

// The children of this process, as the kernel lists them for each of its threads.
std::set<pid_t> ownChildren() {
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid; list >> pid;) children.insert(pid);
  }
  return children;
}

TEST(EngineHost, StartEngineStartsTheHostTheFirstRunUses) {
  runCode(kKillHostScript);  // no host: the one an earlier test left is gone
  const std::set<pid_t> before = ownChildren();
  ASSERT_EQ(StartEngine(), 1);
  std::set<pid_t> started;
  for (pid_t pid : ownChildren())
    if (!before.count(pid)) started.insert(pid);
  ASSERT_EQ(started.size(), 1u) << "one host, started before any run";
  EXPECT_EQ(StartEngine(), 1) << "a host is there already";
  RunResult r = runCode("echo posix_getppid();");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(std::stol(r.out), *started.begin()) << "the run went to the host started ahead";
  EXPECT_EQ(StartEngine(), 1);
  EXPECT_EQ(runCode("echo posix_getppid();").out, r.out) << "the running host is kept";
}

TEST(EngineHost, AHostStartedAheadThatFailsIsReportedByTheRun) {
  runCode(kKillHostScript);
  struct Case {
    const char* host;
    int32_t started;
    const char* said;
  };
  const Case cases[] = {
      {"/nonexistent/zeltophp-host", 0, "/nonexistent/zeltophp-host: No such file or directory"},
      {"/bin/true", 1, "завершился при запуске"},  // starts, but is not ours: ends at once
  };
  for (const Case& c : cases) {
    ScopedEnv host("ZELTOPHP_HOST", c.host);
    EXPECT_EQ(StartEngine(), c.started) << c.host;
    RunResult r = runCode("echo 'never';");
    EXPECT_EQ(r.code, ZELTOPHP_NO_ENGINE) << c.host;
    EXPECT_THAT(r.out, HasSubstr(c.said)) << c.host;
  }
  ASSERT_EQ(StartEngine(), 1);
  EXPECT_EQ(runCode("echo 'healthy';").out, "healthy");
  EXPECT_EQ(zombieChildren(), 0);
}

TEST(EngineHost, TheCallersSignalHandlingIsLeftAlone) {
  struct sigaction before_pipe {
  }, before_chld{}, after_pipe{}, after_chld{};
  sigaction(SIGPIPE, nullptr, &before_pipe);
  sigaction(SIGCHLD, nullptr, &before_chld);
  runCode("echo 1;");
  runCode(kKillHostScript);  // the library writes to a dead host after this
  runCode("echo 1;");
  sigaction(SIGPIPE, nullptr, &after_pipe);
  sigaction(SIGCHLD, nullptr, &after_chld);
  EXPECT_EQ(before_pipe.sa_handler, after_pipe.sa_handler);
  EXPECT_EQ(before_chld.sa_handler, after_chld.sa_handler);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

TEST(EngineHost, TheHostIsNotTheCallersProcessAndRunsFromBesideTheLibrary) {
  // The run's child is the host forked, so its program is the host's; the host itself
  // lets no other process (this one included, unless privileged) look at its /proc.
  RunResult r = runCode("echo getmypid() === posix_getpid() ? posix_getppid() : 0, ' ', readlink('/proc/self/exe');");
  pid_t host = static_cast<pid_t>(std::stol(r.out));
  EXPECT_NE(host, getpid());
  std::string exe = r.out.substr(r.out.find(' ') + 1);
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&ExecuteCode), &info));
  std::string lib = info.dli_fname;
  EXPECT_EQ(std::string(exe), std::filesystem::canonical(lib).parent_path() / "zeltophp-host");
  // The host's parent is this process: it is ours to reap.
  std::ifstream stat("/proc/" + std::to_string(host) + "/stat");
  std::string line;
  std::getline(stat, line);
  int ppid = 0;
  char state;
  sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &ppid);
  EXPECT_EQ(ppid, getpid());
}

TEST(EngineLibrary, ExportsExactlyTheBridgeEntries) {
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&ExecuteCode), &info));
  std::string cmd = std::string("nm -D --defined-only ") + info.dli_fname;
  FILE* nm = popen(cmd.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> functions;
  char line[1024];
  while (fgets(line, sizeof line, nm)) {
    char type = 0;
    char name[900] = {};
    if (sscanf(line, "%*s %c %899s", &type, name) == 2 && (type == 'T' || type == 'W')) functions.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(functions, (std::set<std::string>{"ExecuteCode", "ExecutePHP", "GetArray", "RegisterVariables",
                                              "ExecuteRun", "StopRun", "CompileOnly", "StartEngine"}));
}

}  // namespace
}  // namespace zeltophp::test

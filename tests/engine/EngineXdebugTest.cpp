// The engine with Xdebug loaded, as Debian's php8.2-xdebug enables it: the
// diagnostics (the editor's marks, F8) still come whatever Xdebug's mode, its
// error frames are what the page shows, and a run a step debugger holds is not
// ended by the wall-clock limit (Stop still ends it). Xdebug is loaded through a
// folder of this test's own after the tests' extensions, never the system's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

constexpr int kError = 1, kWarning = 2;

class EngineXdebug : public ::testing::Test {
 protected:
  // Xdebug loaded with `settings` after the tests' extensions: the host is ended
  // first (by a run under the settings before), so that the next run's new host
  // reads them.
  void load(const std::string& settings) {
    scan_.reset();
    restartEngine();
    dir_.write("99-xdebug.ini", "zend_extension=xdebug.so\n" + settings);
    const char* extensions = getenv("PHP_INI_SCAN_DIR");
    scan_.emplace("PHP_INI_SCAN_DIR", (std::string(extensions ? extensions : "") + ":" + dir_.path().string()).c_str());
  }
  void TearDown() override {
    scan_.reset();
    restartEngine();
  }

  TempDir dir_;
  std::optional<ScopedEnv> scan_;
};

TEST_F(EngineXdebug, DiagnosticsComeInEveryMode) {
  const std::string code =
      "echo extension_loaded('xdebug') ? 'loaded' : 'missing', \"\\n\";\n"
      "echo $undefined;\n"
      "function f() { throw new RuntimeException('boom'); }\n"
      "f();\n";
  for (const char* mode : {"develop", "debug", "develop,debug", "off"}) {
    SCOPED_TRACE(mode);
    load(std::string("xdebug.mode=") + mode + "\n");
    RunResult r = runCodeReported(code);
    ASSERT_THAT(r.out, StartsWith("loaded\n"));
    ASSERT_EQ(r.diagnostics.size(), 2u) << r.out;
    EXPECT_EQ(r.diagnostics[0].type, kWarning);
    EXPECT_EQ(r.diagnostics[0].line, 2);
    EXPECT_THAT(r.diagnostics[0].message, StartsWith("Undefined variable $undefined"));
    EXPECT_TRUE(r.diagnostics[0].in_script);
    EXPECT_EQ(r.diagnostics[1].type, kError);
    EXPECT_EQ(r.diagnostics[1].line, 3);
    EXPECT_THAT(r.diagnostics[1].message, StartsWith("Uncaught RuntimeException: boom"));
    EXPECT_EQ(r.code, 255);
    // What the page shows is Xdebug's choice: its own error frames in develop mode.
    if (std::string(mode).find("develop") != std::string::npos) {
      EXPECT_THAT(r.out, HasSubstr("<table class='xdebug-error xe-warning'"));
    }
    // The script's own handler still decides what is reported.
    EXPECT_TRUE(runCodeReported("set_error_handler(fn() => true);\necho $a;").diagnostics.empty());
    EXPECT_EQ(runCodeReported("set_error_handler(fn() => false);\necho $a;").diagnostics.size(), 1u);
  }
}

// A DBGp client on loopback: takes Xdebug's connection and says nothing until told,
// as a user looking at a breakpoint does.
class SilentDebugClient {
 public:
  SilentDebugClient() {
    uint16_t port = 0;
    listener_ = listenOnLoopback(port);
    port_ = port;
    thread_ = std::thread([this] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) return;
      conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      connected_ = conn_ >= 0;
    });
  }
  ~SilentDebugClient() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    if (conn_ >= 0) close(conn_);
    close(listener_);
  }
  int port() const { return port_; }
  bool connected() const { return connected_; }
  // Lets the script run on to its end and goes.
  void letGo() {
    const char run[] = "run -i 1";
    if (conn_ >= 0) send(conn_, run, sizeof run, MSG_NOSIGNAL);  // with its ending zero byte
    close(conn_);
    conn_ = -1;
  }

 private:
  int listener_ = -1, port_ = 0, conn_ = -1;
  std::atomic<bool> connected_{false};
  std::thread thread_;
};

TEST_F(EngineXdebug, ARunADebuggerHoldsOutlastsTheWallClockLimit) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "800");
  {
    SilentDebugClient client;
    ASSERT_GT(client.port(), 0);
    load("xdebug.mode=debug\nxdebug.start_with_request=yes\nxdebug.client_host=127.0.0.1\nxdebug.client_port=" +
         std::to_string(client.port()) + "\n");
    std::thread user([&] {
      // Held for well past the limit (and the library's wait for a silent host), then let go.
      std::this_thread::sleep_for(std::chrono::milliseconds(7000));
      client.letGo();
    });
    Clock::time_point start = Clock::now();
    RunResult r = runCodeReported("echo 'to the end';");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    user.join();
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "to the end");
    EXPECT_GT(seconds, 6.5) << "the run lasted while the debugger held it";
  }
  // Without a debugger to take the connection, the limit is as ever.
  EXPECT_EQ(runCode("sleep(5);").code, ZELTOPHP_TIMED_OUT);
}

TEST_F(EngineXdebug, StopEndsARunADebuggerHolds) {
  SilentDebugClient client;
  ASSERT_GT(client.port(), 0);
  load("xdebug.mode=debug\nxdebug.start_with_request=yes\nxdebug.client_host=127.0.0.1\nxdebug.client_port=" +
       std::to_string(client.port()) + "\n");
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "800");
  std::atomic<bool> done{false};
  int32_t stop_said = -1;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    if (!done) stop_said = StopRun();
  });
  Clock::time_point start = Clock::now();
  RunResult r = runCodeReported("echo 'never';");
  done = true;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stopper.join();
  EXPECT_TRUE(client.connected());
  EXPECT_EQ(stop_said, 1);
  EXPECT_EQ(r.code, ZELTOPHP_STOPPED) << r.out;
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 5.0) << "ended by the stop at once";
}

// An IDE of the test's own, speaking as much DBGp as a user's breakpoint takes: it
// takes Xdebug's connection, reads its init, sets one line breakpoint, says run and
// notes where the script stopped, then lets it run to its end.
class BreakpointClient {
 public:
  struct Seen {
    bool connected = false;
    std::string init;   // Xdebug's first message
    std::string reply;  // its answer to the breakpoint_set
    std::string stop;   // its answer to the run: where it broke
  };

  BreakpointClient(std::string file_uri, int line) : file_uri_(std::move(file_uri)), line_(line) {
    uint16_t port = 0;
    listener_ = listenOnLoopback(port);
    port_ = port;
    thread_ = std::thread([this] { converse(); });
  }
  ~BreakpointClient() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // What the conversation held, once the run has ended.
  Seen seen() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void converse() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 30000) != 1 || !(p.revents & POLLIN)) return;
    const int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    seen_.connected = true;
    seen_.init = receive(conn);
    if (!seen_.init.empty() &&
        say(conn, "breakpoint_set -i 1 -t line -f " + file_uri_ + " -n " + std::to_string(line_)))
      seen_.reply = receive(conn);
    if (!seen_.reply.empty() && say(conn, "run -i 2")) seen_.stop = receive(conn);
    // On to the script's end (past the line's other statements, which break too, and
    // notes of its errors), where Xdebug waits for a last word: a connection closed
    // before it would end the run by SIGPIPE.
    for (int id = 3; say(conn, "run -i " + std::to_string(id)); ++id) {
      std::string m = receive(conn);
      while (m.find("<notify") != std::string::npos) m = receive(conn);
      if (m.empty() || m.find("status=\"break\"") == std::string::npos) break;
    }
    close(conn);
  }
  static bool say(int conn, const std::string& command) {
    return send(conn, command.c_str(), command.size() + 1, MSG_NOSIGNAL) == static_cast<ssize_t>(command.size() + 1);
  }
  // One message: its length, a zero byte, the XML, a zero byte; "" on a silence of 30 s
  // or the connection's end.
  std::string receive(int conn) {
    for (;;) {
      const size_t nul = buffer_.find('\0');
      if (nul != std::string::npos) {
        const size_t length = std::strtoul(buffer_.c_str(), nullptr, 10);
        if (buffer_.size() >= nul + 1 + length + 1) {
          std::string message = buffer_.substr(nul + 1, length);
          buffer_.erase(0, nul + 1 + length + 1);
          return message;
        }
      }
      pollfd p{conn, POLLIN, 0};
      char chunk[4096];
      ssize_t n = poll(&p, 1, 30000) == 1 ? recv(conn, chunk, sizeof chunk, 0) : -1;
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  std::string file_uri_;
  int line_;
  int listener_ = -1, port_ = 0;
  std::string buffer_;
  Seen seen_;
  std::thread thread_;
};

std::string xdebugFor(int port) {
  return "xdebug.mode=debug\nxdebug.start_with_request=yes\nxdebug.client_host=127.0.0.1\nxdebug.client_port=" +
         std::to_string(port) + "\n";
}

// The editor's text run under its file's name is compiled as that file is: an IDE
// listening as the settings file's Xdebug lines say breaks at a line breakpoint set
// in that file, as code or read as a file, and the text's own names and lines are
// the file's.
TEST_F(EngineXdebug, AnIdesBreakpointInTheEditorsTextIsHit) {
  const struct {
    const char* name;
    int32_t code_is_file;
    std::string text;
  } cases[] = {
      {"code", 0, "$a = 1;\n$b = 2;\necho __FILE__, ':', __LINE__, \"\\n\";\necho $undefined;\n"},
      {"read as a file", 1, "<p>\n<?php $b = 2;\necho __FILE__, ':', __LINE__, \"\\n\";\necho $undefined;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file on disk says otherwise: the text is what runs and what the IDE stops in.
    const std::string file = dir_.write("page.php", "<?php echo 'the saved file';\n");
    BreakpointClient ide("file://" + file, 3);
    ASSERT_GT(ide.port(), 0);
    load(xdebugFor(ide.port()));
    ZeltoRunRequest named{};
    named.script_file = file.c_str();
    named.code_is_file = c.code_is_file;
    RunResult r = runServed(ZELTOPHP_RUN_CODE, c.text, named, kBlocks);
    const BreakpointClient::Seen seen = ide.seen();
    ASSERT_TRUE(seen.connected);
    EXPECT_THAT(seen.init, HasSubstr("fileuri=\"file://" + file + "\""));
    EXPECT_THAT(seen.reply, HasSubstr("command=\"breakpoint_set\""));
    EXPECT_THAT(seen.stop, HasSubstr("status=\"break\""));
    EXPECT_THAT(seen.stop, HasSubstr("filename=\"file://" + file + "\" lineno=\"3\""));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr(file + ":3\n"));
    ASSERT_EQ(r.diagnostics.size(), 1u) << r.out;
    EXPECT_EQ(r.diagnostics[0].file, file);
    EXPECT_EQ(r.diagnostics[0].line, 4);
    EXPECT_TRUE(r.diagnostics[0].in_script);
  }
}

// A run that asks for no debugging session (the program's start-up run) connects to
// no IDE, whatever the settings say; the same run without asking does.
TEST_F(EngineXdebug, ARunThatAsksForNoSessionConnectsToNoIde) {
  const std::string file = dir_.write("start.php", "");
  for (int32_t no_session : {1, 0}) {
    SCOPED_TRACE(no_session ? "no session asked for" : "an ordinary run");
    BreakpointClient ide("file://" + file, 1);
    ASSERT_GT(ide.port(), 0);
    load(xdebugFor(ide.port()) + "xdebug.start_upon_error=yes\n");
    ZeltoRunRequest request{};
    request.script_file = file.c_str();
    request.no_debug_session = no_session;
    RunResult r = runServed(ZELTOPHP_RUN_CODE, "echo 'started';\ntrigger_error('an error');\n", request, kBlocks);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, StartsWith("started"));
    EXPECT_EQ(ide.seen().connected, no_session == 0);
  }
  ZeltoRunRequest bad{};
  bad.no_debug_session = 2;
  RunResult r = runServed(ZELTOPHP_RUN_CODE, "echo 'never';", bad, kBlocks);
  EXPECT_EQ(r.code, ZELTOPHP_BAD_ARGUMENT);
  EXPECT_THAT(r.out, HasSubstr("no_debug_session is 2"));
}

// A run of `code` in a debug host, connected to a client that lets the script run on at
// once.
RunResult debugRunCode(const std::string& code) {
  SilentDebugClient client;
  std::thread user([&] {
    for (int i = 0; i < 200 && !client.connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.letGo();
  });
  ZeltoRunRequest debug{};
  debug.debug_port = client.port();
  debug.debug_key = "engine-test";
  RunResult r = runCodeAnswering(code, debug);
  user.join();
  return r;
}

// The page without what differs from run to run: the times and memory of Xdebug's
// error tables.
std::string withoutFigures(const std::string& page) {
  // Read by hand: GCC 12's <regex> warns of itself in the sanitizer and release builds.
  static const std::string time_cell = "<td bgcolor='#eeeeec' align='center'>";
  static const std::string memory_cell = "</td><td bgcolor='#eeeeec' align='right'>";
  std::string out;
  size_t at = 0;
  for (size_t found; (found = page.find(time_cell, at)) != std::string::npos;) {
    const size_t time_end = found + time_cell.size();
    const size_t digits_end = page.find_first_not_of("0123456789.", time_end);
    const bool figures = digits_end != std::string::npos && digits_end > time_end &&
                         page.compare(digits_end, memory_cell.size(), memory_cell) == 0;
    size_t memory_end = figures ? page.find_first_not_of("0123456789", digits_end + memory_cell.size()) : 0;
    if (!figures || memory_end == std::string::npos || memory_end == digits_end + memory_cell.size() ||
        page.compare(memory_end, 5, "</td>") != 0) {
      out.append(page, at, time_end - at);
      at = time_end;
      continue;
    }
    out.append(page, at, found - at);
    out += "<td>figures</td>";
    at = memory_end + 5;
  }
  out.append(page, at, std::string::npos);
  return out;
}

// A debug run makes the page an ordinary run makes under the same settings: the user's
// Xdebug keeps its mode, the debugger's added to it; without the user's Xdebug, neither
// has Xdebug's pages.
TEST_F(EngineXdebug, ADebugRunsPageIsAnOrdinaryRunsUnderTheSameSettings) {
  const std::string code = "var_dump(['a' => 1.5]);\necho $undefined;\n";
  const struct {
    const char* what;
    std::optional<std::string> settings;  // Xdebug loaded with these; none: not loaded
    const char* environment_mode;         // XDEBUG_MODE, which Xdebug prefers; null: unset
    bool xdebug_pages;
  } cases[] = {
      {"Xdebug's default mode", "", nullptr, true},
      {"develop mode set", "xdebug.mode = develop\n", nullptr, true},
      {"develop mode from the environment", "xdebug.mode = off\n", "develop", true},
      {"off", "xdebug.mode = off\n", nullptr, false},
      {"no Xdebug of the user's", std::nullopt, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ScopedEnv> environment;
    if (c.environment_mode) environment.emplace("XDEBUG_MODE", c.environment_mode);
    if (c.settings) {
      load(*c.settings);
    } else {
      scan_.reset();
      restartEngine();
    }
    // The debug host started under the case before goes too.
    debugRunCode(kKillHostScript);
    const RunResult ordinary = runCodeReported(code);
    const RunResult debugged = debugRunCode(code);
    EXPECT_EQ(withoutFigures(debugged.out), withoutFigures(ordinary.out));
    EXPECT_EQ(ordinary.out.find("xdebug-var-dump") != std::string::npos, c.xdebug_pages) << ordinary.out;
  }
}

TEST(EngineWallClockLimit, MaxExecutionTimeZeroInTheSettingsLiftsIt) {
  TempDir dir;
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "600");
  const struct {
    const char* settings;
    int32_t code;
  } cases[] = {
      {"max_execution_time = 0\n", 0},
      {"max_execution_time = 30\n", ZELTOPHP_TIMED_OUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    ScopedEnv ini("ZELTOPHP_INI", dir.write("limits.ini", c.settings).c_str());
    restartEngine();
    // Past the limit and past the library's wait for a host that says nothing.
    RunResult r = runCode("sleep(6); echo 'slept';");
    EXPECT_EQ(r.code, c.code) << r.out;
    if (c.code == 0) {
      EXPECT_EQ(r.out, "slept");
    }
  }
  restartEngine();
}

}  // namespace
}  // namespace zeltophp::test

// CompileOnly: a text compiled by the engine without running a line of it, its parse
// or compile error as `php -l` reports it, and its checks beside a run in progress.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

// Checks CompileOnly, which compiles PHP text without running it, against the answers of php -l
// and beside runs in progress. compileOnly makes the call and gathers its code and diagnostics: 0
// for a valid text, 255 for one with an error, or a ZELTOPHP_ value of the library. The later
// tests look for the checks' host process and its compiling child through /proc, so they need
// Linux. Where a test starts a thread, it joins it before the next ASSERT, because returning with
// the thread still joinable would end the program.
struct Checked {
  int32_t code = 0;
  std::vector<Diagnostic> diagnostics;
};

// The request only points at the strings, so they must live until CompileOnly returns; being the
// caller's, they do. The checks here are EXPECT because ASSERT cannot be used in a function that
// returns a value. The diagnostics pointer must not be null even when the call fails, as the test
// of an unreadable file comes through here too.
Checked compileOnly(int32_t kind, const std::string& text, const std::string& script_file, bool code_is_file) {
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = kind;
  request.text = text.c_str();
  request.script_file = script_file.c_str();
  request.code_is_file = code_is_file ? 1 : 0;
  ZeltoRunResult result{};
  result.size = sizeof result;
  Checked checked;
  checked.code = CompileOnly(&request, &result);
  EXPECT_EQ(checked.code, result.code);
  EXPECT_NE(result.diagnostics, nullptr);
  for (int32_t i = 0; i < result.diagnostics_count; ++i) {
    const ZeltoPhpDiagnostic& d = result.diagnostics[i];
    checked.diagnostics.push_back({d.type, d.line, d.in_script == 1, d.file, d.message});
  }
  return checked;
}

// What `php -l` says of a file: its message and line ("PHP Parse error:  MESSAGE in
// FILE on line N" as the display shows it).
struct LintError {
  std::string message;
  // Stays 0 when no error was found. PHP counts lines from 1, so a real error is above 0.
  int line = 0;
};

LintError phpLint(const std::string& path) {
  // The two settings bring the message to standard output as plain text. Otherwise the local PHP
  // settings could send it elsewhere or put HTML tags in it.
  RunResult lint = runPhpCli({"-d", "display_errors=stdout", "-d", "html_errors=0", "-l", path});
  // Read by hand: GCC 12's <regex> warns of itself in the sanitizer and release builds.
  size_t start = std::string::npos;
  // find gives npos, the largest size_t, for a kind that is absent, so min keeps the earliest one
  // present and leaves npos only when there is neither.
  for (const char* kind : {"Parse error:", "Fatal error:"}) start = std::min(start, lint.out.find(kind));
  if (start == std::string::npos) return {};
  // The first colon from here is the one that ends the kind, so the message begins after it and
  // its spaces.
  start = lint.out.find(':', start) + 1;
  while (start < lint.out.size() && lint.out[start] == ' ') ++start;
  const size_t line_end = lint.out.find('\n', start);
  const std::string said = lint.out.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
  const size_t on_line = said.rfind(" on line ");
  const size_t in = on_line == std::string::npos ? std::string::npos : said.rfind(" in ", on_line);
  if (in == std::string::npos) return {};
  // 9 is the length of " on line ", and atoi stops at the first character that is not a digit.
  return {said.substr(0, in), std::atoi(said.c_str() + on_line + 9)};
}

struct BrokenText {
  const char* name;
  const char* text;  // a file's text, tags and all
};

// The expected message and line come from php -l at run time, so the texts need no wording here
// that another PHP version could change.
class CompileOnlyBrokenTextTest : public ::testing::TestWithParam<BrokenText> {};

TEST_P(CompileOnlyBrokenTextTest, ReportsWhatPhpLintReportsAtItsLine) {
  TempDir dir;
  const std::string path = dir.write("checked.php", GetParam().text).string();
  const LintError expected = phpLint(path);
  ASSERT_GT(expected.line, 0) << "php -l found no error in " << GetParam().text;

  // As a text read as a file, under the file's name, and as the file itself.
  for (const Checked& checked :
       {compileOnly(ZELTOPHP_RUN_CODE, GetParam().text, path, true), compileOnly(ZELTOPHP_RUN_FILE, path, "", false)}) {
    // 255 is the exit status PHP itself gives after a fatal error.
    EXPECT_EQ(checked.code, 255);
    ASSERT_EQ(checked.diagnostics.size(), 1u);
    const Diagnostic& d = checked.diagnostics[0];
    EXPECT_EQ(d.message, expected.message);
    EXPECT_EQ(d.line, expected.line);
    EXPECT_EQ(d.file, path);
    EXPECT_TRUE(d.in_script);
    EXPECT_TRUE(d.type == 4 /* E_PARSE */ || d.type == 64 /* E_COMPILE_ERROR */) << d.type;
  }
}

// The list mixes parse errors with errors found only when parsed code is compiled, such as a break
// outside a loop. Each name becomes part of a test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompileOnlyBrokenTextTest,
    ::testing::Values(BrokenText{"MissingSemicolon", "<?php\n$a = 1\n$b = 2;\necho $a;\n"},
                      BrokenText{"UnclosedBraceAtTheEnd", "<?php\nfunction f() {\n  if (true) {\n    echo 1;\n  }\n"},
                      BrokenText{"StrayClosingTag", "<?php\n$a = [1,\n?>\n2];\n"},
                      BrokenText{"EnumWithProperty", "<?php\nenum Suit {\n  case Hearts;\n  public $x;\n}\n"},
                      BrokenText{"BackedEnumCaseWithoutValue",
                                 "<?php\nenum Suit: int {\n  case Hearts = 1;\n  case Spades;\n}\n"},
                      BrokenText{"BreakOutsideALoop", "<?php\necho 1;\nif (true) {\n  break;\n}\n"},
                      BrokenText{"DuplicateFunction", "<?php\nfunction f() {}\n\nfunction f() {}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileOnlyTest, CodeIsCheckedAsARunOfCodeCompilesIt) {
  // No opening tag: code, as a run of the editor's text gives it to PHP.
  Checked broken = compileOnly(ZELTOPHP_RUN_CODE, "echo 1;\nfor ($i = 0; $i < 3; $i++ {\n}\n", "", false);
  EXPECT_EQ(broken.code, 255);
  ASSERT_EQ(broken.diagnostics.size(), 1u);
  // The missing parenthesis is noticed at the brace on the second line, so the count starts at the
  // text's own first line.
  EXPECT_EQ(broken.diagnostics[0].line, 2);
  EXPECT_EQ(broken.diagnostics[0].file, "Command line code");
  EXPECT_EQ(broken.diagnostics[0].message, "syntax error, unexpected token \"{\", expecting \")\"");

  // The same text read as a file is inline HTML: nothing to complain of.
  Checked as_file = compileOnly(ZELTOPHP_RUN_CODE, "echo 1;\nfor ($i = 0; $i < 3; $i++ {\n}\n", "", true);
  EXPECT_EQ(as_file.code, 0);
  EXPECT_TRUE(as_file.diagnostics.empty());
}

TEST(CompileOnlyTest, ValidTextsHaveNoDiagnostics) {
  for (const char* text : {"echo 1;", "", "function f(int $a = 1): int { return $a; }\nclass A { const B = 2; }\n",
                           "enum Suit: string { case Hearts = 'H'; }\necho Suit::Hearts->value;\n"}) {
    Checked checked = compileOnly(ZELTOPHP_RUN_CODE, text, "", false);
    // One test loops over the texts, so the message is what tells which of them failed.
    EXPECT_EQ(checked.code, 0) << text;
    EXPECT_TRUE(checked.diagnostics.empty()) << text;
  }
}

TEST(CompileOnlyTest, RunsNoLineOfTheText) {
  TempDir dir;
  // Relative to the caller's folder, where a run would write it.
  const auto cwd = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is set back before the first ASSERT, since
  // a failure there returns at once and would leave later tests in the wrong folder.
  std::filesystem::current_path(dir.path());
  // The write is a complete statement ahead of the broken one, so running the text piece by piece
  // would leave the file. The single check at the end covers this text and the valid one.
  Checked broken = compileOnly(ZELTOPHP_RUN_CODE, "file_put_contents('x', 1); $a = ", "", false);
  Checked valid = compileOnly(ZELTOPHP_RUN_CODE, "file_put_contents('x', 1);", "", false);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(broken.code, 255);
  ASSERT_EQ(broken.diagnostics.size(), 1u);
  EXPECT_EQ(broken.diagnostics[0].line, 1);
  EXPECT_EQ(broken.diagnostics[0].message, "syntax error, unexpected end of file");
  EXPECT_EQ(valid.code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(CompileOnlyTest, AFileThatCannotBeReadIsABadArgument) {
  TempDir dir;
  // A missing file gives the library's own code and not 255, so a caller can tell it from a text
  // with an error.
  EXPECT_EQ(compileOnly(ZELTOPHP_RUN_FILE, (dir.path() / "none.php").string(), "", false).code, ZELTOPHP_BAD_ARGUMENT);
  EXPECT_EQ(CompileOnly(nullptr, nullptr), ZELTOPHP_BAD_ARGUMENT);
}

TEST(CompileOnlyTest, ATextOfMegabytesIsChecked) {
  std::string text;
  text.reserve(5u << 20);
  int lines = 0;
  while (text.size() < (5u << 20)) {
    text += "$a" + std::to_string(lines) + " = strlen('line " + std::to_string(lines) + "') + 1;\n";
    ++lines;
  }
  text += "$b = ;\n";
  Checked checked = compileOnly(ZELTOPHP_RUN_CODE, text, "", false);
  EXPECT_EQ(checked.code, 255);
  ASSERT_EQ(checked.diagnostics.size(), 1u);
  EXPECT_EQ(checked.diagnostics[0].line, lines + 1);
}

TEST(CompileOnlyTest, ACheckNeverWaitsForARunInProgress) {
  TempDir dir;
  const std::string started = (dir.path() / "started").string();
  std::atomic<bool> run_ended{false};
  std::thread run([&] {
    runCode("file_put_contents('" + started + "', 1); sleep(20);");
    run_ended = true;
  });
  // Waits about 20 seconds at most, and stops early if the run ends, so a run that never starts
  // fails the check for its file instead of looping forever.
  for (int i = 0; i < 4000 && !run_ended && !std::filesystem::exists(started); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Checked checked = compileOnly(ZELTOPHP_RUN_CODE, "$a = ", "", false);
  // Read before StopRun, which ends the run itself and would make the flag say nothing about the
  // check.
  const bool ended_before_check = run_ended;
  StopRun();
  run.join();
  EXPECT_TRUE(std::filesystem::exists(started));
  EXPECT_EQ(checked.code, 255);
  EXPECT_FALSE(ended_before_check) << "the check waited for the run to end";
}

// The children of process `parent`; with `argument`, only those started with it.
std::vector<pid_t> childrenOf(pid_t parent, const std::string& argument = {}) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only names made of digits are processes; /proc has other entries too.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the program's name in parentheses and may hold spaces or a parenthesis
    // of its own, so reading starts after the last one. From "4242 (php) S 4200 1" that leaves "S
    // 4200 1": state S, parent 4200.
    const size_t close = line.rfind(')');
    // A process can end between the listing and the read. Its line is then empty and it is passed
    // over.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent_of = 0;
    rest >> state >> parent_of;
    if (parent_of != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // cmdline is empty for a process that has died but is not yet reaped, so a killed host is not
    // found by its argument.
    if (argument.empty() || args.find(argument) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

std::vector<pid_t> checkHosts() { return childrenOf(getpid(), "--compile-checks"); }

TEST(CompileOnlyTest, AChecksHostThatDiedIsStartedAgain) {
  // Makes sure there is a host to kill, whichever tests ran before.
  ASSERT_EQ(compileOnly(ZELTOPHP_RUN_CODE, "echo 1;", "", false).code, 0);
  const std::vector<pid_t> hosts = checkHosts();
  ASSERT_EQ(hosts.size(), 1u) << "the checks have a host of their own";
  kill(hosts[0], SIGKILL);
  // Reaped by the library when it starts the next one.
  Checked checked = compileOnly(ZELTOPHP_RUN_CODE, "$a = ", "", false);
  // The caller sees nothing of the loss: the same call starts a new host and still brings the full
  // answer.
  EXPECT_EQ(checked.code, 255);
  ASSERT_EQ(checked.diagnostics.size(), 1u);
  const std::vector<pid_t> now = checkHosts();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], hosts[0]);
}

// A text that takes the compiler long (about 40 MB of statements).
std::string slowText() {
  std::string slow;
  // 40u << 20 is 41,943,040 bytes. The statements are valid, so a check left to finish would give
  // 0.
  for (int i = 0; slow.size() < (40u << 20); ++i) slow += "$v" + std::to_string(i) + " = [1, 2, 3];\n";
  return slow;
}

// Waits until the check host `host` has a child compiling; false after a few seconds.
bool compilingIn(pid_t host) {
  // 2000 tries 2 milliseconds apart take at least 4 seconds. No argument is given, so any child of
  // the host counts.
  for (int i = 0; i < 2000; ++i) {
    if (!childrenOf(host).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(CompileOnlyTest, ARunNeverWaitsForACheckInProgress) {
  ASSERT_EQ(compileOnly(ZELTOPHP_RUN_CODE, "echo 1;", "", false).code, 0);
  const std::vector<pid_t> hosts = checkHosts();
  ASSERT_EQ(hosts.size(), 1u);
  // The error stands at the very end, so the 255 below also proves that the whole text was read
  // and the run did not cut the check short.
  const std::string slow = slowText() + "$a = ";
  std::atomic<bool> checked{false};
  Checked slow_check;
  std::thread check([&] {
    slow_check = compileOnly(ZELTOPHP_RUN_CODE, slow, "", false);
    checked = true;
  });
  // The run starts only after the compile has been seen; otherwise the two might not overlap and
  // the test would prove nothing.
  const bool compiling = compilingIn(hosts[0]);
  RunResult run = runCode("echo 'ran';");
  // Taken before the join, after which the flag is true in any case.
  const bool checked_before_run_ended = checked;
  check.join();
  ASSERT_TRUE(compiling) << "the check was never seen compiling";
  EXPECT_EQ(run.out, "ran");
  EXPECT_FALSE(checked_before_run_ended) << "the run waited for the check to end";
  EXPECT_EQ(slow_check.code, 255) << "and the check went on to its end";
}

TEST(CompileOnlyTest, ANewerCheckEndsTheOneInProgress) {
  ASSERT_EQ(compileOnly(ZELTOPHP_RUN_CODE, "echo 1;", "", false).code, 0);
  const std::vector<pid_t> hosts = checkHosts();
  ASSERT_EQ(hosts.size(), 1u);
  // The newer check comes while the first is compiling.
  const std::string slow = slowText();
  Checked older;
  std::thread first([&] { older = compileOnly(ZELTOPHP_RUN_CODE, slow, "", false); });
  const bool compiling = compilingIn(hosts[0]);
  Checked newer = compileOnly(ZELTOPHP_RUN_CODE, "$a = ", "", false);
  first.join();
  ASSERT_TRUE(compiling) << "the first check was never seen compiling";
  // The older text has no error and would have given 0, so this code can only come from the newer
  // check cutting it off.
  EXPECT_EQ(older.code, ZELTOPHP_STOPPED);
  EXPECT_TRUE(older.diagnostics.empty());
  EXPECT_EQ(newer.code, 255);
  ASSERT_EQ(newer.diagnostics.size(), 1u);
  EXPECT_EQ(newer.diagnostics[0].line, 1);
}

}  // namespace
}  // namespace zeltophp::test

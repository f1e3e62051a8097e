// What PHP reports during a run, in the extension's result: type, message, file
// and line of each diagnostic, whether it lies in the script the run was
// given, and that the output stays what PHP printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// PHP's E_* values, as the entry reports them.
constexpr int kError = 1, kWarning = 2, kParse = 4, kUserWarning = 512, kUserNotice = 1024, kDeprecated = 8192;

using Seen = Diagnostic;

TEST(EngineDiagnostics, EachReportOfATextRunNamesItsLine) {
  const struct {
    const char* code;
    int type;
    int line;
    const char* message;  // its start
  } cases[] = {
      {"echo 1;\necho 2;\necho $x;\n", kWarning, 3, "Undefined variable $x"},
      {"echo 1;\nundefined_fn();\n", kError, 2, "Uncaught Error: Call to undefined function undefined_fn()"},
      {"echo 1;\n\nthrow new RuntimeException('boom');", kError, 3, "Uncaught RuntimeException: boom"},
      {"function f() {\n  trigger_error('mind', E_USER_WARNING);\n}\n\nf();\n", kUserWarning, 2, "mind"},
      {"echo 1;\n$x = ;\n", kParse, 2, "syntax error, unexpected token \";\""},
      {"\n\nstrlen(null);", kDeprecated, 3, "strlen(): Passing null to parameter #1"},
      {"class D { function __destruct() { trigger_error('late', E_USER_NOTICE); } }\n$d = new D;\nexit(0);",
       kUserNotice, 1, "late"},
  };
  for (const auto& c : cases) {
    RunResult r = runCodeReported(c.code);
    const std::vector<Seen>& seen = r.diagnostics;
    ASSERT_EQ(seen.size(), 1u) << c.code;
    EXPECT_EQ(seen[0].type, c.type) << c.code;
    EXPECT_EQ(seen[0].line, c.line) << c.code;
    EXPECT_TRUE(seen[0].in_script) << c.code;
    EXPECT_EQ(seen[0].file, "Command line code") << c.code;
    EXPECT_THAT(seen[0].message, StartsWith(c.message)) << c.code;
    // The page still carries PHP's own report, as PHP printed it.
    EXPECT_THAT(r.out, HasSubstr(" on line <b>" + std::to_string(c.line) + "</b><br />\n")) << r.out;
  }
}

TEST(EngineDiagnostics, TheOutputIsWhatPhpPrints) {
  const std::string code = "echo 'a';\necho $x;\nfunction f() { trigger_error('t'); }\nf();\nthrow new Exception('e');";
  RunResult ours = runCodeReported(code);
  RunResult php = runPhpCli({"-r", code});
  EXPECT_EQ(ours.out, php.out);
  EXPECT_EQ(ours.code, php.code);
  EXPECT_EQ(runCode(code).out, php.out) << "the same through ExecuteCode";
  const std::vector<Seen>& seen = ours.diagnostics;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].line, 2);
  EXPECT_EQ(seen[1].line, 3);
  EXPECT_EQ(seen[2].line, 5);
}

TEST(EngineDiagnostics, OnlyWhatPhpReportsAndOnlyForTheLastRun) {
  EXPECT_EQ(runCodeReported("echo $a;\necho $b;").diagnostics.size(), 2u);
  // Hidden by @, by error_reporting() and by a handler of the script's own.
  for (const char* quiet :
       {"echo @$a;", "error_reporting(0); echo $a;", "set_error_handler(function () { return true; }); echo $a;"}) {
    RunResult r = runCodeReported(quiet);
    EXPECT_TRUE(r.diagnostics.empty()) << quiet;
  }
  EXPECT_EQ(runCodeReported("echo $a;").diagnostics.size(), 1u);
  EXPECT_TRUE(runCodeReported("echo 'clean';").diagnostics.empty());
  // A run that reported nothing still has its (empty) table.
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), ZELTOPHP_RUN_CODE, "echo '';", nullptr};
  ZeltoRunResult result{};
  result.size = sizeof result;
  result.diagnostics_count = -1;
  EXPECT_EQ(ExecuteRun(&request, &result), 0);
  EXPECT_NE(result.diagnostics, nullptr);
  EXPECT_EQ(result.diagnostics_count, 0);
}

// A handler of the script's own sees an error before PHP reports it: what it keeps
// (returns true, throws) is no diagnostic, what it hands back (returns false) is one,
// after whatever the handler itself caused.
TEST(EngineDiagnostics, WhatTheScriptsHandlerKeepsIsNotReported) {
  const struct {
    const char* code;
    std::vector<std::string> seen;  // the messages' starts, in order
  } cases[] = {
      {"set_error_handler(fn() => false);\necho $a;", {"Undefined variable $a"}},
      {"set_error_handler(function () { echo $inner; return false; });\necho $a;",
       {"Undefined variable $inner", "Undefined variable $a"}},
      {"set_error_handler(function () { echo $inner; return true; });\necho $a;", {"Undefined variable $inner"}},
      {"set_error_handler(function () { throw new Exception('kept'); });\necho $a;", {"Uncaught Exception: kept"}},
      {"set_error_handler(fn() => true, E_NOTICE);\necho $a;", {"Undefined variable $a"}},
      // Thousands kept, then one handed back: each kept message is freed and its
      // memory used again by the next.
      {"$n = 0;\nset_error_handler(function () use (&$n) { return ++$n < 3000; });\n"
       "for ($i = 0; $i < 3000; $i++) echo $a;\necho $b;",
       {"Undefined variable $a", "Undefined variable $b"}},
      {"set_error_handler(fn() => true);\necho $a;\nrestore_error_handler();\necho $b;", {"Undefined variable $b"}},
      {"set_error_handler(fn() => true);\nundefined_fn();", {"Uncaught Error: Call to undefined function"}},
  };
  for (const auto& c : cases) {
    RunResult r = runCodeReported(c.code);
    ASSERT_EQ(r.diagnostics.size(), c.seen.size()) << c.code << "\n" << r.out;
    for (size_t i = 0; i < c.seen.size(); ++i) EXPECT_THAT(r.diagnostics[i].message, StartsWith(c.seen[i])) << c.code;
    // The page is what PHP printed, whatever was noted.
    EXPECT_EQ(r.out, runPhpCli({"-r", c.code}).out) << c.code;
  }
}

TEST(EngineDiagnostics, IncludedFilesAndEvaldCodeAreNotTheScript) {
  TempDir dir;
  auto inc = dir.write("inc.php", "<?php\n\necho $in_include;\n");
  RunResult r = runCodeReported("echo 1;\ninclude '" + inc.string() + "';\neval('echo $in_eval;');\necho $own;");
  const std::vector<Seen>& seen = r.diagnostics;
  ASSERT_EQ(seen.size(), 3u) << r.out;
  EXPECT_EQ(seen[0].file, inc.string());
  EXPECT_EQ(seen[0].line, 3);
  EXPECT_FALSE(seen[0].in_script);
  EXPECT_THAT(seen[1].file, HasSubstr("eval()'d code"));
  EXPECT_FALSE(seen[1].in_script);
  EXPECT_EQ(seen[2].line, 4);
  EXPECT_TRUE(seen[2].in_script);
}

TEST(EngineDiagnostics, AFileRunNamesItsOwnLines) {
  TempDir dir;
  dir.write("inc.php", "<?php echo $in_include;");
  auto main = dir.write("main.php", "<html>\n<?php\ninclude __DIR__ . '/inc.php';\necho $own;\n");
  // Named relatively, as the caller may: PHP names the file by its full path.
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  RunResult r = runFileReported("main.php");
  std::filesystem::current_path(old);
  const std::vector<Seen>& seen = r.diagnostics;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].in_script);
  EXPECT_EQ(seen[1].file, main.string());
  EXPECT_EQ(seen[1].line, 4);
  EXPECT_TRUE(seen[1].in_script);
}

TEST(EngineDiagnostics, AWarningInALoopIsCappedButTheFatalErrorIsKept) {
  RunResult r = runCodeReported("for ($i = 0; $i < 5000; $i++) echo $x;\nundefined_fn();");
  const std::vector<Seen>& seen = r.diagnostics;
  ASSERT_EQ(seen.size(), 1001u);
  EXPECT_EQ(seen[999].type, kWarning);
  EXPECT_EQ(seen.back().type, kError);
  EXPECT_EQ(seen.back().line, 2);
  EXPECT_THAT(r.out, HasSubstr("undefined_fn"));
}

TEST(EngineDiagnostics, ARunThatDidNotEndByItselfHasNone) {
  ASSERT_EQ(runCodeReported("echo $x;").diagnostics.size(), 1u);
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "500");
  RunResult r = runCodeReported("echo $x; sleep(5);");
  EXPECT_EQ(r.code, ZELTOPHP_TIMED_OUT);
  EXPECT_TRUE(r.diagnostics.empty());
}

}  // namespace
}  // namespace zeltophp::test

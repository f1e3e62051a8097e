// Runs of real PHP through ExecuteCode and ExecutePHP: what reaches the
// callback, the result code, and that each run starts clean.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A run that ended in a way that is not the script's keeps its output and
// then says, in PHP's HTML error form, what happened.
void expectNotice(const RunResult& r, const std::string& kept, const std::string& words) {
  ASSERT_TRUE(r.out.starts_with(kept)) << r.out;
  std::string tail = r.out.substr(kept.size());
  EXPECT_THAT(tail, StartsWith("<br />\n<b>Fatal error</b>:  "));
  EXPECT_THAT(tail, HasSubstr(words));
  EXPECT_TRUE(tail.ends_with("<br />\n")) << tail;
}

TEST(EngineOutput, EveryByteArrivesInOrderZeroBytesIncluded) {
  RunResult r = runCode(R"(echo "a\0b"; print "\x00\xff"; printf("%s", chr(0)); echo 1 + 2;)");
  EXPECT_EQ(r.out, std::string("a\0b\0\xff\0"
                               "3",
                               7));
  EXPECT_EQ(r.code, 0);
}

// Script texts of every length reach the engine whole: short ones, ones
// around 60 KiB and long ones (a string literal of that many bytes, whose
// length and last bytes the script prints).
TEST(EngineOutput, LongScriptTextsRunWhole) {
  for (size_t len : {size_t{10}, size_t{58} << 10, size_t{60} << 10, size_t{62} << 10, size_t{3} << 20}) {
    std::string literal(len, 'q');
    literal.replace(len - 3, 3, "end");
    RunResult r = runCode("$s = '" + literal + "'; echo strlen($s), ' ', substr($s, -5);");
    EXPECT_EQ(r.out, std::to_string(len) + " qqend") << len;
    EXPECT_EQ(r.code, 0) << len;
  }
}

TEST(EngineOutput, LargeOutputsArriveWhole) {
  RunResult small = runCode(R"(echo str_repeat("0123456789abcdef", 4096);)");
  ASSERT_EQ(small.out.size(), 65536u);
  for (size_t i = 0; i < small.out.size(); ++i) ASSERT_EQ(small.out[i], "0123456789abcdef"[i % 16]) << i;

  // 100 MiB of the byte sequence 0..255 repeated, checked as it streams in.
  static uint64_t count, wrong;
  count = wrong = 0;
  int32_t code = ExecuteCode(
      "$s = ''; for ($i = 0; $i < 256; $i++) $s .= chr($i);"
      "$s = str_repeat($s, 4096); for ($i = 0; $i < 100; $i++) echo $s;",
      [](int32_t ch) {
        if ((ch & 0xFF) != static_cast<int32_t>(count & 0xFF)) ++wrong;
        ++count;
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(count, 100u << 20);
  EXPECT_EQ(wrong, 0u);
}

TEST(EngineOutput, AProgramLeftRunningDoesNotHoldTheRunOpen) {
  // The program keeps the output pipe open after the script ended; the run
  // still ends with the script, and what was printed before is all there.
  RunResult r = runCode("echo 'a'; $p = proc_open('exec sleep 30', [], $pipes); echo proc_get_status($p)['pid'];");
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.out.starts_with("a")) << r.out;
  pid_t sleeper = static_cast<pid_t>(std::stol(r.out.substr(1)));
  // It ends with the run.
  for (int i = 0; i < 100 && kill(sleeper, 0) == 0; ++i) usleep(10000);
  EXPECT_NE(kill(sleeper, 0), 0) << "the program should have been ended with the run";
}

TEST(EngineOutput, DestructorAndShutdownFunctionPrintAfterExit) {
  RunResult r = runCode(
      "class D { function __destruct() { echo 'D'; } } $d = new D;"
      "register_shutdown_function(function () { echo 'S'; });"
      "echo 'M'; exit(5); echo 'never';");
  EXPECT_EQ(r.out, "MSD");
  EXPECT_EQ(r.code, 5);
}

TEST(EngineOutput, PhpinfoIsAnHtmlPageOfTheRealEngine) {
  RunResult r = runCode("phpinfo();");
  EXPECT_THAT(r.out, StartsWith("<!DOCTYPE html"));
  EXPECT_THAT(r.out, HasSubstr("<table>"));
  EXPECT_THAT(r.out, HasSubstr("PHP Version " PHP_VERSION_FOR_TESTS));
  // The extensions of the embed SAPI's conf.d (or of the folder PHP_INI_SCAN_DIR names,
  // the tests' own), and the development settings.
  const char* scanned = getenv("PHP_INI_SCAN_DIR");
  const std::string extensions = scanned && *scanned ? scanned : "/etc/php/8.2/embed/conf.d";
  EXPECT_THAT(r.out, HasSubstr(extensions.substr(0, extensions.find(':')) + "/20-mbstring.ini"));
  for (const char* shown :
       {"<a name=\"module_intl\"", "<a name=\"module_dom\"", "<a name=\"module_gd\"", "<a name=\"module_zip\"",
        "<a name=\"module_bcmath\"", "<a name=\"module_curl\"", "<a name=\"module_pdo_sqlite\"",
        "<tr><td class=\"e\">zend.assertions</td><td class=\"v\">1</td><td class=\"v\">1</td></tr>",
        "<tr><td class=\"e\">display_startup_errors</td><td class=\"v\">On</td>"})
    EXPECT_THAT(r.out, HasSubstr(shown));
  EXPECT_TRUE(r.out.ends_with("</html>")) << r.out.substr(r.out.size() - 50);
  EXPECT_EQ(r.code, 0);
}

TEST(EngineSettings, DevelopmentServerSettingsAndEmptyInput) {
  RunResult r = runCode(
      "foreach (['display_errors', 'html_errors', 'error_reporting', 'output_buffering', 'implicit_flush',"
      " 'max_execution_time', 'memory_limit'] as $k) echo $k, '=', ini_get($k), ';';"
      "var_export(file_get_contents('php://stdin')); var_export(fgets(STDIN));");
  EXPECT_EQ(r.out,
            "display_errors=1;html_errors=1;error_reporting=32767;output_buffering=0;implicit_flush=1;"
            "max_execution_time=30;memory_limit=128M;''false");
}

TEST(EngineEnds, ExitStatusIsThatOfPhp) {
  const struct {
    const char* code;
    const char* out;
    int32_t status;
  } cases[] = {
      {"echo 'x'; exit(3); echo 'y';", "x", 3},
      {"exit('bye');", "bye", 0},
      {"exit(256 + 7);", "", 7},
      {"exit(-1);", "", 255},
      {"register_shutdown_function(function () { exit(4); });", "", 4},
  };
  for (const auto& c : cases) {
    RunResult r = runCode(c.code);
    EXPECT_EQ(r.out, c.out) << c.code;
    EXPECT_EQ(r.code, c.status) << c.code;
  }
}

TEST(EngineEnds, ErrorsAreShownInHtmlWithTheLinesOfTheText) {
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
      {"echo 1;\necho 2;\n$x = ;\n",
       "<b>Parse error</b>:  syntax error, unexpected token &quot;;&quot; in "
       "<b>Command line code</b> on line <b>3</b><br />\n"},
      {"\n\nundefined_fn();", "<b>Fatal error</b>:  Uncaught Error: Call to undefined function undefined_fn()"},
      {"echo 'before';\nthrow new RuntimeException('boom');",
       "<b>Fatal error</b>:  Uncaught RuntimeException: boom in "
       "Command line code:2"},
      {"$a = []; while (true) $a[] = str_repeat('x', 1 << 20);",
       "<b>Fatal error</b>:  Allowed memory size of 134217728 bytes exhausted"},
  };
  for (const auto& c : cases) {
    RunResult r = runCode(c.code);
    EXPECT_THAT(r.out, HasSubstr(c.want)) << c.code;
    EXPECT_EQ(r.code, 255) << c.code;
    // The next run is not touched by the failure.
    RunResult next = runCode("echo 'healthy';");
    EXPECT_EQ(next.out, "healthy");
    EXPECT_EQ(next.code, 0);
  }
}

TEST(EngineEnds, CrashesAreStoppedAndTheNextRunIsHealthy) {
  const char* crashers[] = {
      // Recursion through an internal callback overflows the C stack.
      "echo 'start'; function f() { array_map('f', [1]); } f();",
      // A __toString that converts itself.
      "echo 'start'; class A { function __toString(): string { return (string)$this; } } echo new A;",
  };
  for (const char* code : crashers) {
    RunResult r = runCode(code);
    EXPECT_EQ(r.code, ZELTOPHP_CRASHED) << code;
    expectNotice(r, "start", "аварийно завершился при выполнении скрипта (сигнал 11");
    RunResult next = runCode("echo 'healthy';");
    EXPECT_EQ(next.out, "healthy");
    EXPECT_EQ(next.code, 0);
  }
}

TEST(EngineEnds, WallClockLimitStopsWhatCpuTimeDoesNot) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "800");
  const char* runaways[] = {"echo 'before'; while (1);", "echo 'before'; sleep(60);"};
  for (const char* code : runaways) {
    RunResult r = runCode(code);
    EXPECT_EQ(r.code, ZELTOPHP_TIMED_OUT) << code;
    expectNotice(r, "before", "предела времени в 0,8 с");
    RunResult next = runCode("echo 'healthy';");
    EXPECT_EQ(next.out, "healthy");
  }
}

TEST(EngineIsolation, NothingButGetCrossesToTheNextRun) {
  TempDir dir;
  std::string cwd = std::filesystem::current_path().string();
  RunResult first = runCode(
      "function leaked() {} class Leaked {} const LEAKED_C = 1; define('LEAKED_D', 2);"
      "ini_set('precision', '3'); putenv('ZELTO_LEAK=1'); $GLOBALS['leak'] = 1;"
      "function counter() { static $n = 0; return ++$n; } counter(); counter();"
      "chdir('" +
      dir.path().string() + "'); echo 'ok';");
  ASSERT_EQ(first.out, "ok");
  RunResult second = runCode(
      "var_export([function_exists('leaked'), class_exists('Leaked'), defined('LEAKED_C'), defined('LEAKED_D'),"
      " ini_get('precision'), getenv('ZELTO_LEAK'), isset($leak), getcwd(),"
      " function_exists('counter')]);");
  EXPECT_EQ(second.out,
            "array (\n  0 => false,\n  1 => false,\n  2 => false,\n  3 => false,\n  4 => '14',\n"
            "  5 => false,\n  6 => false,\n  7 => '" +
                cwd + "',\n  8 => false,\n)");
}

TEST(EngineFiles, FileRunsAsPhpRunsAFile) {
  TempDir dir;
  dir.write("part.php", "<?php echo 'part:', basename(__FILE__), ';';\n");
  auto main = dir.write("main.php",
                        "#!/usr/bin/env php\n<h1>Hi</h1>\n<?php include 'part.php'; echo __FILE__, ';', __LINE__; ?>\n"
                        "<p>end</p>\n");
  // Started from another folder: the include is still found beside the file.
  RunResult r = runFile(main.string());
  EXPECT_EQ(r.out, "<h1>Hi</h1>\npart:part.php;" + main.string() + ";3<p>end</p>\n");
  EXPECT_EQ(r.code, 0);

  // A relative path is taken from the caller's current folder.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  RunResult rel = runFile("main.php");
  RunResult cwd = runCode("echo getcwd();");
  std::filesystem::current_path(old);
  EXPECT_EQ(rel.out, r.out);
  EXPECT_EQ(cwd.out, dir.path().string());
}

TEST(EngineFiles, AMissingFileIsSaidSo) {
  RunResult r = runFile("/nonexistent/<none>.php");
  EXPECT_EQ(r.out, "Could not open input file: /nonexistent/&lt;none&gt;.php\n");
  EXPECT_EQ(r.code, 1);
}

TEST(EngineArguments, BadInputGetsAClearErrorAndTheEngineGoesOn) {
  RunResult no_code;
  {
    static std::string* sink;
    sink = &no_code.out;
    no_code.code = ExecuteCode(nullptr, [](int32_t ch) { sink->push_back(char(ch)); });
    EXPECT_EQ(no_code.code, ZELTOPHP_BAD_ARGUMENT);
    EXPECT_THAT(no_code.out, HasSubstr("Не задан текст скрипта"));
    no_code.out.clear();
    EXPECT_EQ(ExecutePHP(nullptr, [](int32_t ch) { sink->push_back(char(ch)); }), ZELTOPHP_BAD_ARGUMENT);
    EXPECT_THAT(no_code.out, HasSubstr("Не задан файл скрипта"));
  }
  // No callback: the run happens, its output is dropped.
  RegisterVariables("a=1");
  EXPECT_EQ(ExecuteCode("echo 'lost'; $_GET['b'] = 2; exit(4);", nullptr), 4);
  EXPECT_STREQ(GetArray(), "a=1;b=2;");
  RegisterVariables(nullptr);
  EXPECT_EQ(runCode("echo count($_GET);").out, "0");
}

TEST(EngineArguments, ARunStartedFromInsideTheCallbackIsRefused) {
  static int32_t inner = 1;
  static std::string out;
  out.clear();
  int32_t code = ExecuteCode("echo 'x';", [](int32_t ch) {
    out.push_back(char(ch));
    if (ch == 'x') inner = ExecuteCode("echo 'y';", [](int32_t c) { out.push_back(char(c)); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inner, ZELTOPHP_BUSY);
  EXPECT_THAT(out, StartsWith("x<br />\n<b>Fatal error</b>:  "));
  EXPECT_EQ(runCode("echo 'y';").out, "y");
}

}  // namespace
}  // namespace zeltophp::test

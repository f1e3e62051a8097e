// $_GET as the variables texts carry it: in through RegisterVariables, out
// through GetArray, and round trips through the workbench runner's merge.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "RunnerModel.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

TEST(EngineVariables, PairsBecomeGetOfTheNextRunOnly) {
  const struct {
    const char* vars;
    const char* want;  // var_export($_GET), flattened by the script
  } cases[] = {
      {"", ""},
      {"a=1&b=x y", "a=>'1',b=>'x y',"},
      {"k=a=b&flag", "k=>'a=b',flag=>'',"},
      {"5=five&p=%41+b", "5=>'five',p=>'%41+b',"},
      {"q='1;2'&r=\"a&b\"", "q=>'1;2',r=>'a&b',"},
      {"s='abc;t=1&u=2", "s=>'\\'abc;t=1',u=>'2',"},
  };
  const char* dump =
      "foreach ($_GET as $k => $v) echo $k, '=>', var_export($v, true), ','; echo '|', count($_REQUEST);";
  for (const auto& c : cases) {
    RegisterVariables(c.vars);
    RunResult r = runCode(dump);
    EXPECT_EQ(r.out.substr(0, r.out.find('|')), c.want) << c.vars;
    // The next run without RegisterVariables has an empty $_GET.
    EXPECT_EQ(runCode(dump).out, "|0") << c.vars;
  }
}

TEST(EngineVariables, GetArrayReportsScalarsWithPhpsStringConversion) {
  RegisterVariables("old=1&gone=2");
  RunResult r = runCode(
      "unset($_GET['gone']); $_GET['i'] = 42; $_GET['f'] = 0.1 + 0.2; $_GET['t'] = true; $_GET['no'] = false;"
      "$_GET['n'] = null; $_GET['arr'] = [1]; $_GET['obj'] = new stdClass; $x = 'ref'; $_GET['r'] = &$x;"
      "$_GET['a=b'] = 'bad name'; $_GET['z'] = \"a\\0b\"; $_GET[7] = 'seven'; $_GET['semi'] = 'x;y';");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_STREQ(GetArray(), "old=1;i=42;f=0.3;t=1;no=;r=ref;7=seven;semi='x;y';");
  // Empty after a run that did not end by itself.
  runCode("$_GET['x'] = 1; function f() { array_map('f', [1]); } f();");
  EXPECT_STREQ(GetArray(), "");
}

// A run that leaves $_GET as the variables made it says so, and need not carry them
// back; whatever the script did, GetArray's text is what $_GET held at its end.
TEST(EngineVariables, ARunThatLeavesTheVariablesAsTheyCameSaysSo) {
  const char* sent = "a=1&b='p;q'&7=seven&e=";
  const char* as_sent = "a=1;b='p;q';7=seven;e=;";
  const struct {
    const char* script;
    int32_t said;
    const char* read_back;
  } cases[] = {
      {"echo count($_GET);", 1, as_sent},
      {"$_GET['a'] = $_GET['a']; $_GET['b'] .= ''; $copy = $_GET; $_GET = $copy;", 1, as_sent},
      {"$_GET['a'] = 'changed';", 0, "a=changed;b='p;q';7=seven;e=;"},
      {"$_GET['e'] = 'x';", 0, "a=1;b='p;q';7=seven;e=x;"},
      {"$_GET['new'] = 'x';", 0, "a=1;b='p;q';7=seven;e=;new=x;"},
      {"unset($_GET['e']);", 0, "a=1;b='p;q';7=seven;"},
      {"$_GET['a'] = 1;", 0, as_sent},  // a number now: the same text, but not as sent
      {"$_GET = array_reverse($_GET, true);", 0, "e=;7=seven;b='p;q';a=1;"},
      {"unset($_GET);", 0, ""},
      {"$_GET['a'] = 'x'; zelto_no_such_function();", 0, "a=x;b='p;q';7=seven;e=;"},
      {"posix_kill(posix_getpid(), SIGSEGV);", 0, ""},  // no end of its own: nothing to read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    RegisterVariables(sent);
    RunResult r = runCodeReported(c.script);
    EXPECT_EQ(r.variables_as_sent, c.said) << r.out;
    EXPECT_STREQ(GetArray(), c.read_back);
    EXPECT_STREQ(GetArray(), c.read_back) << "asked twice";
  }
  // A name given twice is $_GET's once: not as sent, whatever the script does.
  RegisterVariables("d=1&d=2");
  EXPECT_EQ(runCodeReported("echo 1;").variables_as_sent, 0);
  EXPECT_STREQ(GetArray(), "d=2;");
}

TEST(EngineVariables, ValuesSurviveThreeRunsThroughTheRunner) {
  // What PHP puts in, the runner merges and hands back; three runs later PHP
  // still sees the same values, and the runner's texts have not drifted.
  Vars runner;
  RegisterVariables("");
  RunResult first = runCode(
      "$_GET['semi'] = 'a;b'; $_GET['amp'] = 'p&q=r'; $_GET['lines'] = \"l1\\r\\nl2\\n\";"
      "$_GET['single'] = \"it's\"; $_GET['double'] = '\"quoted\"'; $_GET['both'] = 'a\\'b;\"c&';"
      "$_GET['lead'] = \"'x\"; $_GET['plain'] = 'x y'; $_GET['big'] = str_repeat('v', 1 << 20);");
  ASSERT_EQ(first.code, 0) << first.out;
  mergeVariablesText(runner, GetArray());
  ASSERT_EQ(runner.size(), 9u);
  const std::string check =
      "echo var_export([$_GET['semi'] === 'a;b', $_GET['amp'] === 'p&q=r', $_GET['lines'] === \"l1\\r\\nl2\\n\","
      " $_GET['single'] === \"it's\", $_GET['double'] === '\"quoted\"', $_GET['both'] === 'a\\'b;\"c&',"
      " $_GET['lead'] === \"'x\", $_GET['plain'] === 'x y', $_GET['big'] === str_repeat('v', 1 << 20),"
      " count($_GET)], true);";
  const std::string all_true =
      "array (\n  0 => true,\n  1 => true,\n  2 => true,\n  3 => true,\n  4 => true,\n  5 => true,\n  6 => true,\n"
      "  7 => true,\n  8 => true,\n  9 => 9,\n)";
  Vars after_first = runner;
  for (int run = 2; run <= 3; ++run) {
    RegisterVariables(buildVariablesText(runner).c_str());
    RunResult r = runCode(check);
    EXPECT_EQ(r.out, all_true) << "run " << run;
    mergeVariablesText(runner, GetArray());
    EXPECT_EQ(runner, after_first) << "run " << run;
  }
}

}  // namespace
}  // namespace zeltophp::test

// A run prints what `php` prints for the same script, byte for byte, with the
// engine's display settings given to php-cli as well.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace zeltophp::test {
namespace {

const char* const kSamples[] = {
    "echo strtoupper('abc'), \"\\n\"; print_r([1, 'a' => [2, 3]]); var_dump(1.5, 0.1 + 0.2, 'x', null, true);",
    "printf(\"%05.2f|%x|%b|%e|%'*10s\\n\", 3.14159, 255, 5, 12345.678, 'pad'); echo 7 / 3, ' ', intdiv(7, 2), ' ',"
    " PHP_INT_MAX + 1, ' ', 1e100, ' ', -0.0, ' ', 10 ** 20;",
    "echo $undefined; $a = [1]; echo $a[5]; echo strlen(null); echo 'after';",
    "function f($x) { throw new RuntimeException(\"bad $x\"); }\nfunction g() { f(1); }\ng();",
    "echo 'a'; exit(7);",
    "echo 'x';\nclass A {}\nclass A {}",
    "echo json_encode(['a' => 1, 'b' => [true, null], 'c' => \"\\u{e9}\"]), serialize([1.5, 'x']);",
    "$g = (function () { yield 1; yield 2; })(); foreach ($g as $v) echo $v; echo implode(',', array_map(fn($x) => $x"
    " * 2, range(1, 5)));",
    "class D { function __destruct() { echo 'D'; } } $d = new D;"
    " register_shutdown_function(function () { echo 'S'; }); echo 'M'; exit(0);",
    "var_dump(fgets(STDIN), file_get_contents('php://stdin'));",
    "echo 'before;'; passthru('echo from-a-program'); fwrite(STDOUT, \"direct\\n\"); echo 'after';",
    "echo \"a\\0b\", chr(255), \"\\r\\n\";",
    "echo htmlspecialchars('<a href=\"x\">'), ' ', date('Y-m-d', 86400 * 365), ' ', md5('x'), ' ',"
    " mb_strtoupper('\u0436') ?? '';",
    "trigger_error('custom', E_USER_WARNING); trigger_error('note', E_USER_NOTICE); @trigger_error('hidden',"
    " E_USER_WARNING); echo 'end';",
    "echo $_SERVER['PHP_SELF'], ' ', $_SERVER['SCRIPT_FILENAME'], ' ', isset($_SERVER['REQUEST_TIME']) ? 'y' : 'n';",
};

TEST(EngineCompat, TextRunsPrintWhatPhpCliPrints) {
  for (const char* code : kSamples) {
    RunResult ours = runCode(code);
    RunResult highlighter = runPhpCli({"-r", code});
    EXPECT_EQ(ours.out, highlighter.out) << code;
    EXPECT_EQ(ours.code, highlighter.code) << code;
  }
}

TEST(EngineCompat, FileRunsPrintWhatPhpCliPrints) {
  TempDir dir;
  dir.write("lib.php",
            "<?php function helper() { return __FUNCTION__ . '@' . basename(__FILE__) . ':' . __LINE__; }\n");
  const std::string files[] = {
      "<html>\n<?php require __DIR__ . '/lib.php'; echo helper(); ?>\n<b><?= 1 + 1 ?></b>\n</html>\n",
      "#!/usr/bin/php\n<?php\necho __LINE__, basename(__FILE__);\n$x = ;\n",
      "text only, no tags\n",
      "<?php\ninclude 'missing.php';\necho 'went on';\n",
      "<?php\necho 'tail without closing tag';",
  };
  int n = 0;
  for (const auto& content : files) {
    auto path = dir.write("script" + std::to_string(n++) + ".php", content);
    RunResult ours = runFile(path.string());
    RunResult highlighter = runPhpCli({path.string()});
    EXPECT_EQ(ours.out, highlighter.out) << content;
    EXPECT_EQ(ours.code, highlighter.code) << content;
  }
}

}  // namespace
}  // namespace zeltophp::test

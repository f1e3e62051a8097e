// Which line a breakpoint on a line that runs nothing moves to.
#include "editor/CodeLines.h"

#include <gtest/gtest.h>

namespace {

TEST(CodeLines, ABreakpointsLineMovesToTheNextThatRuns)
{
    const struct {
        const char *what;
        const char *text;
        int line;
        int runs;
    } cases[] = {
        {"a line of code is itself", "$a = 1;\n$b = 2;\n", 2, 2},
        {"a blank line", "$a = 1;\n\n   \t\n$b = 2;\n", 2, 4},
        {"line comments of both kinds", "// one\n# two\n$c = 3;\n", 1, 3},
        {"a block comment over lines", "/* a\n b\n */ \n$d = 4;\n", 2, 4},
        {"code after a block comment's end", "/* a\n */ $e = 5;\n", 1, 2},
        {"a comment inside a string is code", "$s = '\n// not a comment\n';\n", 2, 2},
        {"CR LF and CR breaks", "\r\n// x\r$f = 6;\r\n", 1, 3},
        {"the tags of a text read as a file", "<?php\n\n$g = 7;\n?>\n", 1, 3},
        {"an echo tag runs", "<?php\n?>\n<p>\n<?= $h ?>\n", 1, 4},
        {"HTML outside the tags runs nothing", "<?php ?>\n<p>hi</p>\n<?php\n$i = 8;\n", 1, 4},
        {"a text without a tag is code", "<p>\n", 1, 1},
        {"nothing runs after it", "$j = 9;\n\n// end\n", 2, 0},
        {"a line past the text", "$k = 1;\n", 5, 0},
        {"no line 0", "$k = 1;\n", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelto::firstLineThatRuns(c.text, c.line), c.runs) << c.what;
}

} // namespace

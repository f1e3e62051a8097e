// When the page of Run points to Run with tags.
#include "app/run/RunHints.h"

#include <gtest/gtest.h>

namespace {

using zelto::RunDiagnostic;

// Level 4 is PHP's E_PARSE. The cases vary the line and whether the error lies in the script
// itself.
RunDiagnostic parseError(int line, bool inScript = true)
{
    return RunDiagnostic{4, line, inScript, "Command line code", "syntax error, unexpected token \"<\""};
}

TEST(TagsHint, OnlyForAParseErrorOnTheOpeningTagsLine)
{
    struct Case {
        const char *name;
        const char *text;
        std::vector<RunDiagnostic> diagnostics;
        bool hinted;
    };
    const Case cases[] = {
        {"the tag first", "<?php echo 1;", {parseError(1)}, true},
        {"after blank lines", " \r\n\t\r\n<?php echo 1;", {parseError(3)}, true},
        {"the tag in capitals", "<?PHP echo 1;", {parseError(1)}, true},
        {"a parse error further down", "<?php\necho 1\necho 2;", {parseError(3)}, false},
        {"no tag", "echo 1 +;", {parseError(1)}, false},
        {"a tag later in the text", "echo 1;\n<?php", {parseError(2)}, false},
        {"a warning, not a parse error", "<?php echo 1;", {RunDiagnostic{2, 1, true, "Command line code", "x"}}, false},
        {"in an included file", "<?php echo 1;", {parseError(1, false)}, false},
        {"no diagnostics", "<?php echo 1;", {}, false},
        {"an empty text", "", {parseError(1)}, false},
    };
    for (const Case &c : cases) {
        const std::string hint = zelto::tagsHint(c.text, c.diagnostics);
        EXPECT_EQ(!hint.empty(), c.hinted) << c.name;
        if (c.hinted) {
            // The hint is HTML, so its tag is expected escaped; a bare one would not show as text
            // in the page.
            EXPECT_NE(
                hint.find("Текст начинается с &lt;?php — запустите его командой «Выполнить скрипт с тегами» (F10)."),
                std::string::npos)
                << hint;
        }
    }
}

} // namespace

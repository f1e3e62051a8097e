#include "app/run/RunHints.h"

#include <algorithm>
#include <cctype>

namespace zelto {

namespace {
constexpr int ParseError = 4; // PHP's E_PARSE
} // namespace

std::string tagsHint(std::string_view text, const std::vector<RunDiagnostic> &diagnostics)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    constexpr std::string_view tag = "<?php";
    const std::string_view head = text.substr(start, tag.size());
    const bool opensWithTag = head.size() == tag.size() &&
                              std::equal(head.begin(), head.end(), tag.begin(), [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) == b;
                              });
    if (!opensWithTag)
        return {};
    const int tagLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n'));
    const bool parseErrorThere = std::any_of(diagnostics.begin(), diagnostics.end(), [tagLine](const RunDiagnostic &d) {
        return d.type == ParseError && d.inScript && d.line == tagLine;
    });
    if (!parseErrorThere)
        return {};
    return "<br />\n<b>Подсказка</b>:  Текст начинается с &lt;?php — запустите его командой «Выполнить скрипт с "
           "тегами» "
           "(F10).<br />\n";
}

} // namespace zelto

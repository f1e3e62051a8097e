#include "app/editing/TextCommands.h"

#include <QChar>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace zelto {

namespace {
// Removes every occurrence of `what`, left to right, in place: the kept bytes move
// down over the removed ones, so no second text is built.
void removeAll(std::string &text, std::string_view what)
{
    std::size_t at = text.find(what);
    if (at == std::string::npos)
        return;
    std::size_t kept = at;
    for (std::size_t from = at + what.size();; from = at + what.size()) {
        at = text.find(what, from);
        const std::size_t end = at == std::string::npos ? text.size() : at;
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(end),
                  text.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += end - from;
        if (at == std::string::npos)
            break;
    }
    text.resize(kept);
}

// One comparison unit of the text: a character's upper case, or a byte that is not
// part of valid UTF-8 (kept apart from every character by an offset past Unicode).
struct Units {
    std::vector<char32_t> keys;
    std::vector<qsizetype> starts; // byte offset of each unit; one more entry: the end
};

int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The code point of the valid UTF-8 sequence at p (length n), or -1.
long decode(const unsigned char *p, int n)
{
    if (n == 1)
        return p[0];
    long cp = p[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static const long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

Units toUnits(const QByteArray &bytes)
{
    Units u;
    u.keys.reserve(static_cast<std::size_t>(bytes.size()));
    u.starts.reserve(static_cast<std::size_t>(bytes.size()) + 1);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int n = sequenceLength(data[i]);
        const long cp = (n > 0 && i + n <= size) ? decode(data + i, n) : -1;
        u.starts.push_back(i);
        if (cp < 0) {
            u.keys.push_back(0x110000 + data[i]);
            ++i;
        } else {
            u.keys.push_back(QChar::toUpper(static_cast<char32_t>(cp)));
            i += n;
        }
    }
    u.starts.push_back(size);
    return u;
}
} // namespace

std::string removePhpTags(std::string text)
{
    removeAll(text, "<?php");
    removeAll(text, "?>");
    return text;
}

QByteArray replaceAllIgnoringCase(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    if (search.isEmpty())
        return text;
    const Units haystack = toUnits(text);
    const Units needle = toUnits(search);
    const std::boyer_moore_horspool_searcher searcher(needle.keys.begin(), needle.keys.end());

    QByteArray result;
    result.reserve(text.size());
    qsizetype copiedUpTo = 0;
    auto from = haystack.keys.begin();
    for (;;) {
        const auto match = std::search(from, haystack.keys.end(), searcher);
        if (match == haystack.keys.end())
            break;
        const auto first = static_cast<std::size_t>(match - haystack.keys.begin());
        const auto last = first + needle.keys.size();
        result.append(text.constData() + copiedUpTo, haystack.starts[first] - copiedUpTo);
        result.append(replacement);
        copiedUpTo = haystack.starts[last];
        from = haystack.keys.begin() + static_cast<std::ptrdiff_t>(last);
    }
    result.append(text.constData() + copiedUpTo, text.size() - copiedUpTo);
    return result;
}

QByteArrayList numberedLines(const QByteArrayList &lines)
{
    QByteArrayList numbered;
    numbered.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        numbered.append(QByteArray::number(i) + "   " + lines[i]);
    return numbered;
}

} // namespace zelto

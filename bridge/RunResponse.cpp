#include "bridge/RunResponse.h"

#include <string_view>

namespace zelto {

namespace {
bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && (x | 0x20) != (y | 0x20))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}
} // namespace

std::string RunResponse::contentType() const
{
    // PHP replaces a header of the same name, so there is one; the last one wins anyway.
    std::string_view rest(headers);
    std::string_view found;
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameLetters(trimmed(line.substr(0, colon)), "Content-Type"))
            found = trimmed(line.substr(colon + 1));
    }
    return std::string(found);
}

} // namespace zelto

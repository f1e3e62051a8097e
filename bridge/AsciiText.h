#pragma once
// A small text rule shared by the runner's variables and the request's headers: names
// compared without regard to the case of ASCII letters.

#include <cstddef>
#include <string_view>

namespace zelto {

// True when a and b have the same length and are equal byte for byte, where only an
// ASCII letter equals its other case ("Content-Type" and "content-type" match; bytes
// outside A-Z and a-z match only themselves).
inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto isLetter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && (!isLetter(x) || !isLetter(y) || (x | 0x20) != (y | 0x20)))
            return false;
    }
    return true;
}

} // namespace zelto

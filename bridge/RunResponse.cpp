#include "bridge/RunResponse.h"

#include "bridge/AsciiText.h"

#include <string_view>

namespace zelto {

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
        if (colon != std::string_view::npos &&
            equalIgnoringAsciiCase(trimmedBlanks(line.substr(0, colon)), "Content-Type"))
            found = trimmedBlanks(line.substr(colon + 1));
    }
    return std::string(found);
}

} // namespace zelto

#include "bridge/RunRequest.h"

#include "bridge/RunResponse.h"

#include "bridge/AsciiText.h"

#include <string_view>

namespace zelto {

bool RunRequest::isPlain() const
{
    return (method.empty() || method == "GET") && query.empty() && contentType.empty() && body.empty() &&
           cookie.empty() && referer.empty() && scriptFile.empty() && !textIsFile && workingFolder.empty() &&
           documentRoot.empty() && requestUri.empty() && scriptName.empty() && pathInfo.empty() && headers.empty() &&
           serverName.empty() && serverPort == 0 && remoteAddress.empty() && remotePort == 0 && debugPort == 0 &&
           sink == nullptr;
}

std::vector<std::string> headerValues(const RunResponse &response, const std::string &name)
{
    std::vector<std::string> values;
    std::string_view rest(response.headers);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalIgnoringAsciiCase(trimmedBlanks(line.substr(0, colon)), name))
            values.emplace_back(trimmedBlanks(line.substr(colon + 1)));
    }
    return values;
}

} // namespace zelto

#include "bridge/RunRequest.h"

#include "bridge/AsciiText.h"

#include <algorithm>

namespace zelto {

const std::string &RunRequest::header(std::string_view name) const
{
    static const std::string none;
    for (const auto &[headerName, value] : headers) {
        if (equalIgnoringAsciiCase(headerName, name))
            return value;
    }
    return none;
}

bool RunRequest::isPlainButItsHeaders() const
{
    return (method.empty() || method == "GET") && query.empty() && body.empty() && scriptFile.empty() && !textIsFile &&
           workingFolder.empty() && documentRoot.empty() && requestUri.empty() && scriptName.empty() &&
           pathInfo.empty() && serverName.empty() && serverPort == 0 && remoteAddress.empty() && remotePort == 0 &&
           debugPort == 0 && !noDebugSession && !byWorker && sink == nullptr;
}

bool RunRequest::isPlain() const
{
    return headers.empty() && isPlainButItsHeaders();
}

bool RunRequest::isPlainButItsCookies() const
{
    return isPlainButItsHeaders() && std::all_of(headers.begin(), headers.end(), [](const auto &h) {
               return equalIgnoringAsciiCase(h.first, "Cookie");
           });
}

} // namespace zelto

#pragma once
// The web request a run answers, handed to the bridge library's "ExecuteRun" with the
// run (the extension's request, version 3): what a browser sends with a link, a form or a redirect, and the
// cookies it keeps.

#include <cstdint>
#include <string>
#include <vector>

namespace zelto {

class RunResponse;

class RunRequest {
public:
    std::string method;      // "GET", "POST", ...; empty: GET
    std::string query;       // the address's query without "?", as sent
    std::string contentType; // of the body
    std::string body;
    std::string cookie;      // the Cookie header's value
    std::string referer;

    // True when it says nothing a plain run does not (a GET without query, body,
    // cookies or referer).
    bool isPlain() const;
};

// The values of every header named `name` (in any case) of a response, in order,
// without the spaces around them.
std::vector<std::string> headerValues(const RunResponse &response, const std::string &name);

} // namespace zelto

#pragma once
// The response of a run as the result of the bridge library's extension carries it: the
// HTTP status code, the headers the script sent (or PHP sent for it) and what the run
// wrote to its standard error. A library without the extension gives an empty response.

#include <cstdint>
#include <string>

namespace zelto {

class RunResponse {
public:
    std::int32_t status = 0; // 0: none (no extension, no run, or a run that did not end by itself)
    std::string headers;     // "Name: value" lines, each followed by CR LF
    std::string errors;      // the run's standard error, zero bytes kept
};

} // namespace zelto

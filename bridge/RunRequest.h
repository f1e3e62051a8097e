#pragma once
// The web request a run answers, handed to the bridge library's "ExecuteRun" with the
// run (the extension's request): what a browser sends (method, query, headers, body),
// where the script is served (its file, document root, path), and where the response
// goes as it arrives. One value from whoever makes it to the library's entry: passed to
// the run it belongs to, never kept for a later one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelto {

// Takes a response as it arrives during a run, on the run's thread: first its status and
// headers (once; status 0 and no headers when the run ended before the script sent any),
// then the output in blocks, in order.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    virtual void responseStarted(std::int32_t status, const std::string &headers) = 0;
    virtual void outputArrived(const char *bytes, std::size_t length) = 0;
};

// A request's headers: each name and value as sent, in order.
using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

class RunRequest {
public:
    std::string method; // "GET", "POST", ...; empty: GET
    std::string query;  // the address's query without "?", as sent
    // Every request header, in order: its Content-Type, Cookie and Referer too, which the
    // library also takes as fields of their own (read from here).
    RequestHeaders headers;
    // The body's bytes, not copied: they stay the caller's, and must stay there until the
    // run that takes the request returns.
    std::string_view body;

    // Where the script is served, as a development web server hands it over.
    std::string scriptFile;    // the file a text run runs under (__FILE__); empty: none
    bool textIsFile = false;   // a text run read as a file is (tags, inline HTML)
    std::string workingFolder; // empty: the program's
    std::string documentRoot;
    std::string requestUri; // path and query as sent
    std::string scriptName; // "/name.php"
    std::string pathInfo;   // what follows the script's name in the path
    std::string serverName;
    std::int32_t serverPort = 0;
    std::string remoteAddress;
    std::int32_t remotePort = 0;

    // A step-debugged run: the engine loads its debugger for this run alone and
    // connects it to the DBGp client listening on 127.0.0.1:debugPort, as the session
    // debugKey. 0: an ordinary run.
    std::int32_t debugPort = 0;
    std::string debugKey;
    // A run no IDE is to hold (the start-up run): a step debugger the engine settings
    // load opens no session for it.
    bool noDebugSession = false;

    // A page's request, which the engine may answer with a worker: a run child that
    // answered such requests before (as a web server's worker does), not one of its own.
    bool byWorker = false;
    // Takes the response as it arrives (null: kept whole as the output buffer); not owned.
    ResponseSink *sink = nullptr;
    // With a sink: the output is kept whole in the output buffer too (the run's output
    // as a run without a sink gives it).
    bool keepOutput = false;

    // The value of the first header named `name` (in any case); empty when there is none.
    const std::string &header(std::string_view name) const;

    // True when it says nothing a plain run does not (a GET without query, headers, body
    // or sink, served nowhere in particular).
    bool isPlain() const;
    // True when it says nothing a plain run does not but its Cookie headers.
    bool isPlainButItsCookies() const;

private:
    bool isPlainButItsHeaders() const;
};

} // namespace zelto

// A stand-in for the PHP bridge library. Its "script" language:
//   bytes:61 00 62      prints the bytes given in hex
//   char:321            calls the callback with that number (decimal)
//   repeat:N:c          prints the character c N times
//   comment:N           prints an HTML comment holding N times "x"
//   throw               raises an error inside the entry after printing "before"
//   return:N            prints nothing and returns N
//   sleep:N             sleeps N milliseconds, then prints "slept"
//   wait...             prints "waiting", then waits for StopRun (the extension's fake;
//                       prints "stopped", returns -6) or 10 s (prints "limit", returns -1)
//   peak:N              prints "peak"; the extension's result reports N bytes of peak memory
//   anything else       is printed back as it is, and the entry returns 0
// Built with FAKE_WITH_EXTENSION it also has ExecuteRun and StopRun; with
// FAKE_EXTENSION_VERSION_1 as well, its result is the first version's (it ends at the
// peak memory: no response, no diagnostics); with FAKE_EXTENSION_BLOCKS its request is
// the fourth version's, and a caller that sets on_output gets the output in blocks of
// FakeBlockSize bytes (at the run's end) instead of byte by byte; FakeBlockCount tells
// how many blocks the last run handed over.
// A file run prints "file:" and the path.
// Diagnostics (in the extension's result): each line of the script text, or of the file
// a file run names, of the form "#diag TYPE LINE INSCRIPT FILE MESSAGE..." is one; the
// FILE "-" is the script's own name ("Command line code", or the path). A run
// without such lines reports none. The test controls what GetArray returns and
// reads what RegisterVariables received through the Fake* entries; the response the
// extension's result carries is what FakeSetResponse was told, and
// FakeSetBrokenDiagnostics makes the result count diagnostics without a table;
// FakeLastRequest tells the web request of the last ExecuteRun.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string lastRequest; // of the last ExecuteRun: "METHOD|query|type|body|cookie|referer"
std::string registered;
int registerCount = 0;
std::string array;
bool arrayIsNull = false;
bool throwInGetArray = false;
bool variablesAsSent = false; // what the extension's result says of the run's $_GET
std::atomic<bool> running{false};
std::atomic<bool> stopAsked{false};
long long peakMemory = 0;
std::int32_t responseStatus = 0;
std::string responseHeaders;
std::string responseErrors;

using Out = void (*)(std::int32_t);

#ifdef FAKE_EXTENSION_BLOCKS
constexpr std::size_t FakeBlockSize = 4;
std::string collected; // the run's output, handed over in blocks at its end
int blockCount = 0;
#endif

struct DiagnosticRecord {
    std::int32_t type, line, inScript, reserved;
    const char *file;
    const char *message;
};
struct DiagnosticText {
    std::string file, message;
};
std::vector<DiagnosticText> diagnosticTexts;
std::vector<DiagnosticRecord> diagnostics;
bool brokenDiagnostics = false;

void noteDiagnostics(const std::string &script, const std::string &ownName)
{
    diagnosticTexts.clear();
    diagnostics.clear();
    std::istringstream lines(script);
    std::string line;
    std::vector<DiagnosticRecord> records;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("#diag ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(6));
        DiagnosticRecord r{};
        std::string file, message;
        fields >> r.type >> r.line >> r.inScript >> file;
        std::getline(fields >> std::ws, message);
        diagnosticTexts.push_back({file == "-" ? ownName : file, message});
        records.push_back(r);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].file = diagnosticTexts[i].file.c_str();
        records[i].message = diagnosticTexts[i].message.c_str();
    }
    diagnostics = records;
}

void print(const std::string &text, Out out)
{
    for (unsigned char c : text)
        out(c);
}

[[maybe_unused]] std::int32_t runScript(const char *code, Out out)
{
    const std::string script = code;
    noteDiagnostics(script, "Command line code");
    if (script.rfind("bytes:", 0) == 0) {
        const char *p = code + 6;
        char *end = nullptr;
        for (long v = std::strtol(p, &end, 16); end != p; v = std::strtol(p, &end, 16)) {
            out(static_cast<std::int32_t>(v));
            p = end;
        }
        return 0;
    }
    if (script.rfind("char:", 0) == 0) {
        out(std::atoi(code + 5));
        return 0;
    }
    if (script.rfind("repeat:", 0) == 0) {
        char *end = nullptr;
        const long count = std::strtol(code + 7, &end, 10);
        const char c = end[1];
        for (long i = 0; i < count; ++i)
            out(c);
        return 0;
    }
    if (script.rfind("comment:", 0) == 0) {
        const long count = std::strtol(code + 8, nullptr, 10);
        print("<!--", out);
        for (long i = 0; i < count; ++i)
            out('x');
        print("-->", out);
        return 0;
    }
    if (script == "throw") {
        print("before", out);
        throw std::runtime_error("fault inside the entry");
    }
    if (script.rfind("return:", 0) == 0)
        return std::atoi(code + 7);
    if (script.rfind("sleep:", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(code + 6)));
        print("slept", out);
        return 0;
    }
    if (script.rfind("wait", 0) == 0) {
        print("waiting", out);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stopAsked && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopAsked) {
            print("stopped", out);
            return -6;
        }
        print("limit", out);
        return -1;
    }
    if (script.rfind("peak:", 0) == 0) {
        peakMemory = std::atoll(code + 5);
        print("peak", out);
        return 0;
    }
    print(script, out);
    return 0;
}
std::int32_t runFile(const char *path, Out out)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    noteDiagnostics(content.str(), path);
    print(std::string("file:") + path, out);
    return 0;
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) std::int32_t ExecutePHP(const char *path, Out out)
{
    return runFile(path, out);
}

#ifndef FAKE_WITHOUT_EXECUTE_CODE
__attribute__((visibility("default"))) std::int32_t ExecuteCode(const char *code, Out out)
{
    return runScript(code, out);
}
#endif

__attribute__((visibility("default"))) void RegisterVariables(const char *vars)
{
    registered = vars;
    ++registerCount;
}

#ifndef FAKE_WITHOUT_GET_ARRAY
__attribute__((visibility("default"))) const char *GetArray(void)
{
    if (throwInGetArray)
        throw std::runtime_error("fault inside GetArray");
    return arrayIsNull ? nullptr : array.c_str();
}
#endif

#ifdef FAKE_WITH_EXTENSION
struct ZeltoRunRequest {
    std::uint32_t size;
    std::int32_t kind;
    const char *text;
    Out out;
    const char *method, *query, *contentType, *body;
    std::uint64_t bodyLength;
    const char *cookie, *referer;
#ifdef FAKE_EXTENSION_BLOCKS
    const char *scriptFile;
    std::int32_t codeIsFile, serverPort;
    const char *workingFolder, *documentRoot, *requestUri, *scriptName, *pathInfo, *headers, *serverName, *remoteAddr;
    std::int32_t remotePort, reserved4;
    void *context;
    void (*onResponse)(void *context, std::int32_t status, const char *headers);
    void (*onOutput)(void *context, const char *bytes, std::uint64_t length);
#endif
};
struct ZeltoRunResult {
    std::uint32_t size;
    std::int32_t code;
    std::int64_t wall_time_ns;
    std::int64_t peak_memory;
#ifndef FAKE_EXTENSION_VERSION_1
    std::int32_t status;
    std::int32_t diagnostics_count;
    const DiagnosticRecord *diagnostics;
    const char *headers;
    const char *errors;
    std::uint64_t errors_length;
    std::int32_t variables_as_sent;
    std::int32_t reserved7;
#endif
};

// As the library does: only the fields the caller's size covers are written.
#define FAKE_COVERS(result, field) ((result)->size >= offsetof(ZeltoRunResult, field) + sizeof(ZeltoRunResult::field))

__attribute__((visibility("default"))) std::int32_t ExecuteRun(const ZeltoRunRequest *request, ZeltoRunResult *result)
{
    const auto start = std::chrono::steady_clock::now();
    stopAsked = false;
    peakMemory = 2 << 20;
    running = true;
    // The web request, when the caller's request has one (its size covers it).
    lastRequest.clear();
    if (request->size >= sizeof(ZeltoRunRequest) && request->method)
        lastRequest = std::string(request->method) + "|" + request->query + "|" + request->contentType + "|" +
                      std::string(request->body, request->bodyLength) + "|" + request->cookie + "|" + request->referer;
    Out out = request->out;
#ifdef FAKE_EXTENSION_BLOCKS
    blockCount = 0;
    collected.clear();
    const bool inBlocks = request->size >= sizeof(ZeltoRunRequest) && request->onOutput;
    if (inBlocks)
        out = [](std::int32_t ch) { collected.push_back(static_cast<char>(ch)); };
#endif
    std::int32_t code;
    if (request->kind == 2)
        code = runFile(request->text, out);
    else
        code = runScript(request->text, out);
#ifdef FAKE_EXTENSION_BLOCKS
    for (std::size_t at = 0; inBlocks && at < collected.size(); at += FakeBlockSize, ++blockCount)
        request->onOutput(request->context, collected.data() + at, std::min(FakeBlockSize, collected.size() - at));
#endif
    running = false;
    result->code = code;
    if (FAKE_COVERS(result, wall_time_ns))
        result->wall_time_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (FAKE_COVERS(result, peak_memory))
        result->peak_memory = code == -6 ? -1 : peakMemory;
#ifndef FAKE_EXTENSION_VERSION_1
    if (FAKE_COVERS(result, status))
        result->status = responseStatus;
    if (FAKE_COVERS(result, diagnostics)) {
        result->diagnostics_count = static_cast<std::int32_t>(brokenDiagnostics ? 3 : diagnostics.size());
        result->diagnostics = brokenDiagnostics || diagnostics.empty() ? nullptr : diagnostics.data();
    }
    if (FAKE_COVERS(result, headers))
        result->headers = responseHeaders.c_str();
    if (FAKE_COVERS(result, errors_length)) {
        result->errors = responseErrors.data();
        result->errors_length = responseErrors.size();
    }
    if (FAKE_COVERS(result, variables_as_sent))
        result->variables_as_sent = variablesAsSent ? 1 : 0;
#endif
    return code;
}

__attribute__((visibility("default"))) std::int32_t StopRun(void)
{
    if (!running)
        return 0;
    stopAsked = true;
    return 1;
}
#endif

#ifdef FAKE_EXTENSION_BLOCKS
__attribute__((visibility("default"))) int FakeBlockCount()
{
    return blockCount;
}
#endif

__attribute__((visibility("default"))) const char *FakeLastRequest()
{
    return lastRequest.c_str();
}

// Test controls.
__attribute__((visibility("default"))) void FakeSetResponse(std::int32_t status, const char *headers,
                                                            const char *errors, std::uint64_t errorsLength)
{
    responseStatus = status;
    responseHeaders = headers;
    responseErrors.assign(errors, errorsLength);
}
__attribute__((visibility("default"))) void FakeSetArray(const char *text)
{
    arrayIsNull = text == nullptr;
    array = text ? text : "";
}
__attribute__((visibility("default"))) void FakeSetVariablesAsSent(int on)
{
    variablesAsSent = on != 0;
}
__attribute__((visibility("default"))) void FakeSetThrowInGetArray(int on)
{
    throwInGetArray = on != 0;
}
__attribute__((visibility("default"))) void FakeSetBrokenDiagnostics(int on)
{
    brokenDiagnostics = on != 0;
}
__attribute__((visibility("default"))) const char *FakeLastRegistered(void)
{
    return registered.c_str();
}
__attribute__((visibility("default"))) int FakeRegisterCount(void)
{
    return registerCount;
}
__attribute__((visibility("default"))) void FakeReset(void)
{
    registered.clear();
    registerCount = 0;
    array.clear();
    arrayIsNull = false;
    throwInGetArray = false;
    variablesAsSent = false;
    brokenDiagnostics = false;
    diagnosticTexts.clear();
    diagnostics.clear();
    responseStatus = 0;
    responseHeaders.clear();
    responseErrors.clear();
}
}

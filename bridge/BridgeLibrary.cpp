#include "bridge/BridgeLibrary.h"

#include "zeltophp.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <utility>

namespace zelto {

namespace {
// The loaded library: its handle and entries, and what its last run left.
struct LoadedLibrary {
    void *handle = nullptr;
    ExecutePhpFunction executePHP = nullptr;
    RegisterVariablesFunction registerVariables = nullptr;
    GetArrayFunction getArray = nullptr;
    ExecuteCodeFunction executeCode = nullptr;
    decltype(&ExecuteRun) executeRun = nullptr;
    decltype(&StopRun) stopRun = nullptr;
    // Read by the thread of the checks, beside the runs'.
    std::atomic<decltype(&CompileOnly)> compileOnly{nullptr};
    decltype(&StartEngine) startEngine = nullptr;
    std::string output;
    // output.size(), for other threads while the library fills the buffer.
    std::atomic<std::size_t> outputCount{0};
    RunMeasures measures;
    // What the extension's result of the last run carried, copied out of it.
    std::vector<RunDiagnostic> diagnostics;
    RunResponse response;
    bool variablesAsSent = false;
};

// The library's diagnostic records are read through the binding's copy of their layout.
static_assert(sizeof(BridgeDiagnosticRecord) == sizeof(ZeltoPhpDiagnostic));
static_assert(offsetof(BridgeDiagnosticRecord, type) == offsetof(ZeltoPhpDiagnostic, type));
static_assert(offsetof(BridgeDiagnosticRecord, line) == offsetof(ZeltoPhpDiagnostic, line));
static_assert(offsetof(BridgeDiagnosticRecord, inScript) == offsetof(ZeltoPhpDiagnostic, in_script));
static_assert(offsetof(BridgeDiagnosticRecord, file) == offsetof(ZeltoPhpDiagnostic, file));
static_assert(offsetof(BridgeDiagnosticRecord, message) == offsetof(ZeltoPhpDiagnostic, message));

LoadedLibrary &loaded()
{
    static LoadedLibrary instance;
    return instance;
}

template <class T>
T entry(void *handle, const char *name)
{
    return reinterpret_cast<T>(dlsym(handle, name));
}
} // namespace

void loadBridge()
{
    loadBridgeFrom(BridgeLibraryName);
}

void loadBridgeFrom(const char *fileName)
{
    LoadedLibrary &b = loaded();
    if (b.handle)
        return;
    b.handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!b.handle)
        return;
    b.executePHP = entry<ExecutePhpFunction>(b.handle, "ExecutePHP");
    b.registerVariables = entry<RegisterVariablesFunction>(b.handle, "RegisterVariables");
    b.getArray = entry<GetArrayFunction>(b.handle, "GetArray");
    b.executeCode = entry<ExecuteCodeFunction>(b.handle, "ExecuteCode");
    b.executeRun = entry<decltype(&ExecuteRun)>(b.handle, "ExecuteRun");
    b.stopRun = entry<decltype(&StopRun)>(b.handle, "StopRun");
    b.compileOnly = entry<decltype(&CompileOnly)>(b.handle, "CompileOnly");
    b.startEngine = entry<decltype(&StartEngine)>(b.handle, "StartEngine");
    if (!b.executePHP || !b.registerVariables || !b.getArray)
        unloadBridge();
}

void unloadBridge()
{
    LoadedLibrary &b = loaded();
    if (!b.handle)
        return;
    dlclose(b.handle);
    b.handle = nullptr;
    b.executePHP = nullptr;
    b.registerVariables = nullptr;
    b.getArray = nullptr;
    b.executeCode = nullptr;
    b.executeRun = nullptr;
    b.stopRun = nullptr;
    b.compileOnly = nullptr;
    b.startEngine = nullptr;
    b.diagnostics.clear();
    b.response = RunResponse();
    b.variablesAsSent = false;
}

bool isBridgeLoaded()
{
    return loaded().handle != nullptr;
}

namespace {
void startRun(LoadedLibrary &b)
{
    b.output.clear();
    b.outputCount.store(0, std::memory_order_relaxed);
    b.measures = RunMeasures();
    b.diagnostics.clear();
    b.response = RunResponse();
}

// Takes what the result carries past the measures while its texts are valid (until the
// next run). A library whose extension predates those fields leaves them as zeroed here:
// no diagnostics, an empty response.
void keepReport(LoadedLibrary &b, const ZeltoRunResult &result)
{
    try {
        b.diagnostics = copyDiagnostics(reinterpret_cast<const BridgeDiagnosticRecord *>(result.diagnostics),
                                        result.diagnostics_count);
    } catch (...) {
        // Diagnostics are extra: the run stands without them.
        b.diagnostics.clear();
    }
    b.response.status = result.status;
    if (result.headers)
        b.response.headers = result.headers;
    if (result.errors)
        b.response.errors.assign(result.errors, static_cast<std::size_t>(result.errors_length));
}

// Takes the output in the blocks the library reads: a run without a sink keeps it in
// the output buffer, one append per block.
void keepBlock(void *, const char *bytes, std::uint64_t length)
{
    LoadedLibrary &b = loaded();
    b.output.append(bytes, static_cast<std::size_t>(length));
    b.outputCount.store(b.output.size(), std::memory_order_relaxed);
}

// Hands a response on to the request's sink as the library reports it; a library that
// cannot report it as it arrives fills the output buffer instead, handed on at the end.
struct SinkRelay {
    ResponseSink *sink = nullptr;
    bool keep = false;
    bool started = false;
    std::size_t count = 0;

    static void response(void *context, std::int32_t status, const char *headers)
    {
        auto *relay = static_cast<SinkRelay *>(context);
        if (relay->started)
            return;
        relay->started = true;
        relay->sink->responseStarted(status, headers ? std::string(headers) : std::string());
    }
    static void output(void *context, const char *bytes, std::uint64_t length)
    {
        auto *relay = static_cast<SinkRelay *>(context);
        if (!relay->started)
            response(context, 0, "");
        relay->count += static_cast<std::size_t>(length);
        if (relay->keep)
            loaded().output.append(bytes, static_cast<std::size_t>(length));
        loaded().outputCount.store(relay->count, std::memory_order_relaxed);
        relay->sink->outputArrived(bytes, static_cast<std::size_t>(length));
    }
};

// The request's fields of the web request it answers; the headers' table points into
// the request's own texts, which outlive the call.
void describeWebRequest(const RunRequest &web, ZeltoRunRequest &request, std::vector<ZeltoHeader> &headers)
{
    request.method = web.method.c_str();
    request.query = web.query.c_str();
    // The fields the library also wants apart: pointers into the headers.
    request.content_type = web.header("Content-Type").c_str();
    request.body = web.body.empty() ? "" : web.body.data();
    request.body_length = web.body.size();
    request.cookie = web.header("Cookie").c_str();
    request.referer = web.header("Referer").c_str();
    request.script_file = web.scriptFile.c_str();
    request.code_is_file = web.textIsFile ? 1 : 0;
    request.server_port = web.serverPort;
    request.working_folder = web.workingFolder.c_str();
    request.document_root = web.documentRoot.c_str();
    request.request_uri = web.requestUri.c_str();
    request.script_name = web.scriptName.c_str();
    request.path_info = web.pathInfo.c_str();
    request.server_name = web.serverName.c_str();
    request.remote_addr = web.remoteAddress.c_str();
    request.remote_port = web.remotePort;
    request.debug_port = web.debugPort;
    request.debug_key = web.debugKey.c_str();
    headers.reserve(web.headers.size());
    for (const auto &[name, value] : web.headers)
        headers.push_back(ZeltoHeader{name.c_str(), value.c_str()});
    request.header_table = headers.data();
    request.header_count = headers.size();
    request.no_debug_session = web.noDebugSession ? 1 : 0;
    request.as_worker = web.byWorker ? 1 : 0;
}

// A run beside the one in progress hands its response to its sink alone.
struct AlongsideRelay {
    ResponseSink *sink = nullptr;
    bool started = false;
    static void response(void *context, std::int32_t status, const char *headers)
    {
        auto *relay = static_cast<AlongsideRelay *>(context);
        if (relay->started)
            return;
        relay->started = true;
        relay->sink->responseStarted(status, headers ? std::string(headers) : std::string());
    }
    static void output(void *context, const char *bytes, std::uint64_t length)
    {
        auto *relay = static_cast<AlongsideRelay *>(context);
        if (!relay->started)
            response(context, 0, "");
        relay->sink->outputArrived(bytes, static_cast<std::size_t>(length));
    }
    // The byte by byte output of a library that does not hand it over in blocks: none of
    // version 7 is such, so nothing comes here.
    static void ignoreChar(std::int32_t) {}
};

std::int32_t executeThroughExtension(LoadedLibrary &b, std::int32_t kind, const std::string &text,
                                     const RunRequest &web)
{
    ZeltoRunRequest request{};
    request.size = sizeof request;
    request.kind = kind;
    request.text = text.c_str();
    // A library of version 4 or later hands the output over in blocks; an older one
    // ignores the field and calls outputChar per byte.
    request.out = &outputChar;
    request.on_output = &keepBlock;
    SinkRelay relay;
    std::vector<ZeltoHeader> headers;
    if (!web.isPlain()) {
        describeWebRequest(web, request, headers);
        if (web.sink) {
            relay.sink = web.sink;
            relay.keep = web.keepOutput;
            request.context = &relay;
            request.on_response = &SinkRelay::response;
            request.on_output = &SinkRelay::output;
        }
    }
    ZeltoRunResult result{};
    result.size = sizeof result;
    const std::int32_t code = b.executeRun(&request, &result);
    b.measures = RunMeasures{true, result.wall_time_ns, result.peak_memory};
    b.variablesAsSent = result.variables_as_sent == 1;
    keepReport(b, result);
    if (relay.sink) {
        // An older library printed through the output buffer and told the response
        // only in its result.
        if (!relay.started) {
            SinkRelay::response(&relay, result.status, result.headers ? result.headers : "");
            if (!b.output.empty())
                relay.sink->outputArrived(b.output.data(), b.output.size());
            if (!relay.keep)
                b.output.clear();
        }
    }
    return code;
}

// A library without the extension knows no response: a sink gets the whole output,
// under status 0, once the run has ended.
void handOverWholeOutput(LoadedLibrary &b, const RunRequest &request)
{
    if (!request.sink)
        return;
    request.sink->responseStarted(0, std::string());
    if (!b.output.empty())
        request.sink->outputArrived(b.output.data(), b.output.size());
    if (!request.keepOutput)
        b.output.clear();
}
} // namespace

std::int32_t executeAlongside(bool file, const std::string &pathOrText, const RunRequest &web)
{
    LoadedLibrary &b = loaded();
    if (!b.handle || !b.executeRun || !web.sink)
        return ZELTOPHP_BUSY;
    ZeltoRunRequest request{};
    request.size = sizeof request;
    request.kind = file ? ZELTOPHP_RUN_FILE : ZELTOPHP_RUN_CODE;
    request.text = pathOrText.c_str();
    request.out = &AlongsideRelay::ignoreChar;
    std::vector<ZeltoHeader> headers;
    describeWebRequest(web, request, headers);
    AlongsideRelay relay{web.sink};
    request.context = &relay;
    request.on_response = &AlongsideRelay::response;
    request.on_output = &AlongsideRelay::output;
    request.alongside = 1;
    ZeltoRunResult result{};
    result.size = sizeof result;
    const std::int32_t code = b.executeRun(&request, &result);
    if (!relay.started)
        AlongsideRelay::response(&relay, result.status, result.headers ? result.headers : "");
    return code;
}

const std::string &executeScriptFile(const std::string &path, std::int32_t &resultCode, const RunRequest &request)
{
    LoadedLibrary &b = loaded();
    startRun(b);
    if (!b.handle)
        return b.output;
    if (b.executeRun) {
        resultCode = executeThroughExtension(b, ZELTOPHP_RUN_FILE, path, request);
    } else {
        resultCode = b.executePHP(path.c_str(), &outputChar);
        handOverWholeOutput(b, request);
    }
    return b.output;
}

const std::string &executeScriptText(const std::string &text, std::int32_t &resultCode, const RunRequest &request)
{
    LoadedLibrary &b = loaded();
    startRun(b);
    if (!b.handle)
        return b.output;
    if (b.executeRun) {
        resultCode = executeThroughExtension(b, ZELTOPHP_RUN_CODE, text, request);
    } else {
        if (!b.executeCode)
            throw BridgeError("The PHP bridge library cannot run a script text: it has no ExecuteCode entry");
        resultCode = b.executeCode(text.c_str(), &outputChar);
        handOverWholeOutput(b, request);
    }
    return b.output;
}

extern "C" void outputChar(std::int32_t ch)
{
    LoadedLibrary &b = loaded();
    b.output.push_back(static_cast<char>(static_cast<unsigned char>(ch & 0xFF)));
    b.outputCount.store(b.output.size(), std::memory_order_relaxed);
}

std::size_t outputBytesSoFar()
{
    return loaded().outputCount.load(std::memory_order_relaxed);
}

const RunMeasures &lastRunMeasures()
{
    return loaded().measures;
}

bool lastRunLeftVariablesAsSent()
{
    return loaded().variablesAsSent;
}

bool canStopRun()
{
    return loaded().stopRun != nullptr;
}

bool stopRun()
{
    auto stop = loaded().stopRun;
    return stop && stop() != 0;
}

bool startEngine()
{
    auto start = loaded().startEngine;
    return start && start() != 0;
}

RegisterVariablesFunction registerVariablesEntry()
{
    return loaded().registerVariables;
}

GetArrayFunction getArrayEntry()
{
    return loaded().getArray;
}

const std::vector<RunDiagnostic> &lastRunDiagnostics()
{
    return loaded().diagnostics;
}

const RunResponse &lastRunResponse()
{
    return loaded().response;
}

bool takesRunRequests()
{
    const LoadedLibrary &b = loaded();
    return b.handle && b.executeRun;
}

const std::string &outputBuffer()
{
    return loaded().output;
}

std::string takeOutputBuffer()
{
    return std::exchange(loaded().output, std::string());
}

void clearOutputBuffer()
{
    std::string().swap(loaded().output);
    loaded().outputCount.store(0, std::memory_order_relaxed);
}

bool checksCompiles()
{
    return loaded().compileOnly.load() != nullptr;
}

CompileCheck checkCompile(const std::string &text, bool asFile, const std::string &scriptFile)
{
    CompileCheck check;
    auto compileOnly = loaded().compileOnly.load();
    if (!compileOnly)
        return check;
    ZeltoRunRequest request{};
    request.size = sizeof request;
    request.kind = ZELTOPHP_RUN_CODE;
    request.text = text.c_str();
    request.script_file = scriptFile.c_str();
    request.code_is_file = asFile ? 1 : 0;
    ZeltoRunResult result{};
    result.size = sizeof result;
    const std::int32_t code = compileOnly(&request, &result);
    // A negative code is the engine's trouble, not the text's: nothing is known of it.
    check.checked = code >= 0;
    check.compiles = code == 0;
    if (check.checked)
        check.diagnostics = copyDiagnostics(reinterpret_cast<const BridgeDiagnosticRecord *>(result.diagnostics),
                                            result.diagnostics_count);
    return check;
}

} // namespace zelto

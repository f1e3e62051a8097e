#include "bridge/BridgeLibrary.h"

#include <dlfcn.h>

namespace zelto {

namespace {
struct Bridge {
    void *handle = nullptr;
    ExecutePhpFunction executePHP = nullptr;
    RegisterVariablesFunction registerVariables = nullptr;
    GetArrayFunction getArray = nullptr;
    ExecuteCodeFunction executeCode = nullptr;
    GetDiagnosticsFunction getDiagnostics = nullptr; // optional
    GetResponseFunction getResponse = nullptr;
    void (*setRequest)(const void *request) = nullptr; // optional
    std::string output;
};

Bridge &bridge()
{
    static Bridge instance;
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
    Bridge &b = bridge();
    if (b.handle)
        return;
    b.handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!b.handle)
        return;
    b.executePHP = entry<ExecutePhpFunction>(b.handle, "ExecutePHP");
    b.registerVariables = entry<RegisterVariablesFunction>(b.handle, "RegisterVariables");
    b.getArray = entry<GetArrayFunction>(b.handle, "GetArray");
    b.executeCode = entry<ExecuteCodeFunction>(b.handle, "ExecuteCode");
    b.getResponse = entry<GetResponseFunction>(b.handle, "GetResponse");
    b.setRequest = entry<void (*)(const void *)>(b.handle, "SetRequest");
    if (!b.executePHP || !b.registerVariables || !b.getArray)
        unloadBridge();
    else
        b.getDiagnostics = entry<GetDiagnosticsFunction>(b.handle, "GetDiagnostics");
}

void unloadBridge()
{
    Bridge &b = bridge();
    if (!b.handle)
        return;
    dlclose(b.handle);
    b.handle = nullptr;
    b.executePHP = nullptr;
    b.registerVariables = nullptr;
    b.getArray = nullptr;
    b.executeCode = nullptr;
    b.getDiagnostics = nullptr;
    b.getResponse = nullptr;
    b.setRequest = nullptr;
}

bool isBridgeLoaded()
{
    return bridge().handle != nullptr;
}

std::string executeScriptFile(const std::string &path, std::int32_t &resultCode)
{
    Bridge &b = bridge();
    b.output.clear();
    if (b.handle)
        resultCode = b.executePHP(path.c_str(), &outputChar);
    return b.output;
}

std::string executeScriptText(const std::string &text, std::int32_t &resultCode)
{
    Bridge &b = bridge();
    b.output.clear();
    if (b.handle) {
        if (!b.executeCode)
            throw BridgeError("The PHP bridge library cannot run a script text: it has no ExecuteCode entry");
        resultCode = b.executeCode(text.c_str(), &outputChar);
    }
    return b.output;
}

extern "C" void outputChar(std::int32_t ch)
{
    bridge().output.push_back(static_cast<char>(static_cast<unsigned char>(ch & 0xFF)));
}

RegisterVariablesFunction registerVariablesEntry()
{
    return bridge().registerVariables;
}

GetArrayFunction getArrayEntry()
{
    return bridge().getArray;
}

std::vector<RunDiagnostic> lastRunDiagnostics()
{
    const Bridge &b = bridge();
    if (!b.handle || !b.getDiagnostics)
        return {};
    std::int32_t count = 0;
    const BridgeDiagnosticRecord *records = b.getDiagnostics(&count);
    return copyDiagnostics(records, count);
}

RunResponse lastRunResponse()
{
    RunResponse response;
    Bridge &b = bridge();
    if (!b.handle || !b.getResponse)
        return response;
    const char *headers = nullptr;
    const char *errors = nullptr;
    std::uint64_t errorsLength = 0;
    response.status = b.getResponse(&headers, &errors, &errorsLength);
    if (headers)
        response.headers = headers;
    if (errors)
        response.errors.assign(errors, static_cast<std::size_t>(errorsLength));
    return response;
}

namespace {
// The library's ZeltoPhpRequest (engine/zeltophp.h), field for field.
struct RequestRecord {
    std::uint32_t size;
    std::uint32_t reserved;
    const char *method;
    const char *query;
    const char *contentType;
    const char *body;
    std::uint64_t bodyLength;
    const char *cookie;
    const char *referer;
};
} // namespace

bool setNextRunRequest(const RunRequest &request)
{
    Bridge &b = bridge();
    if (!b.handle || !b.setRequest)
        return false;
    const RequestRecord record{sizeof(RequestRecord), 0, request.method.c_str(), request.query.c_str(),
                               request.contentType.c_str(), request.body.data(), request.body.size(),
                               request.cookie.c_str(), request.referer.c_str()};
    b.setRequest(&record);
    return true;
}

const std::string &outputBuffer()
{
    return bridge().output;
}

void clearOutputBuffer()
{
    std::string().swap(bridge().output);
}

} // namespace zelto

#pragma once
// Binding of the PHP bridge library: loaded once at program start by file name alone
// (the program's own folder comes first through its RUNPATH), four entries and optional
// later ones (the diagnostics and the response of a run), one process-wide output buffer
// filled one character at a time by the library.
// Single-threaded: only one run is ever under way.

#include "bridge/RunDiagnostics.h"
#include "bridge/RunRequest.h"
#include "bridge/RunResponse.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelto {

extern "C" {
typedef void (*OutputCharFunction)(std::int32_t ch);
typedef std::int32_t (*ExecutePhpFunction)(const char *path, OutputCharFunction out);
typedef std::int32_t (*ExecuteCodeFunction)(const char *code, OutputCharFunction out);
typedef void (*RegisterVariablesFunction)(const char *vars);
typedef const char *(*GetArrayFunction)(void);
typedef std::int32_t (*GetResponseFunction)(const char **headers, const char **errors,
                                            std::uint64_t *errorsLength);
}

// The file name the bridge library is loaded by.
inline constexpr const char *BridgeLibraryName = "libzeltophp.so";

// Raised by a text run when the library has no "ExecuteCode" entry.
class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads BridgeLibraryName by name alone and looks up "ExecutePHP", "RegisterVariables",
// "GetArray", "ExecuteCode" in that order, then the optional "GetResponse". When the
// library cannot be loaded, or one of the first three entries is missing, the bridge
// stays (or becomes again) unloaded.
// Silent: reports nothing.
void loadBridge();

// LoadBridge with another file name (a bare name is searched for, a path is taken as it is).
void loadBridgeFrom(const char *fileName);

// The optional "GetDiagnostics" entry is looked up too; without it a run reports no
// diagnostics and everything else stays as it is.

// Frees the library and empties the handle and the entry pointers; nothing when
// not loaded.
void unloadBridge();

// True exactly while the library is loaded.
bool isBridgeLoaded();

// Empties the output buffer; when loaded, calls "ExecutePHP" with the path and
// OutputChar and stores its result in resultCode (left untouched otherwise). Returns a
// copy of the output buffer. An error raised inside the entry passes to the caller; the
// buffer keeps what was printed before it.
std::string executeScriptFile(const std::string &path, std::int32_t &resultCode);

// As ExecuteScriptFile with "ExecuteCode" and the script text. When loaded but the
// library has no "ExecuteCode", raises BridgeError after emptying the buffer, with
// resultCode untouched.
std::string executeScriptText(const std::string &text, std::int32_t &resultCode);

// The callback handed to the library: appends the low 8 bits of ch to the output
// buffer (a zero byte like any other).
extern "C" void outputChar(std::int32_t ch);

// The variables entries, for the script runner; empty while not loaded.
RegisterVariablesFunction registerVariablesEntry();
GetArrayFunction getArrayEntry();

// The diagnostics of the last run, through "GetDiagnostics": empty when not loaded or
// when the library has no such entry. An error raised inside the entry passes to the
// caller.
std::vector<RunDiagnostic> lastRunDiagnostics();

// The response of the last run through "GetResponse"; empty while not loaded or when
// the library has no such entry.
RunResponse lastRunResponse();

// Hands the request the next run answers to "SetRequest". False (and nothing done) when
// not loaded or when the library has no such entry. An error raised inside the entry
// passes to the caller.
bool setNextRunRequest(const RunRequest &request);

// The output buffer: everything the current or last run printed (length-counted).
const std::string &outputBuffer();

// Empties the output buffer and gives its memory back (at program end).
void clearOutputBuffer();

} // namespace zelto

#pragma once
// Binding of the PHP bridge library: loaded once at program start by file name alone
// (the program's own folder comes first through its RUNPATH), four entries and, when the
// library has it, its extension (a run entry whose result reports the run's time and peak
// memory, its response and its diagnostics, and a stop entry), one process-wide output
// buffer, filled in the blocks the library reads through its extension (one character
// at a time through the four entries, or a library without blocks).
// Only one run is ever under way (but runs beside it: executeAlongside); it may run on a thread other than the one that
// loaded the library, and stopRun and outputBytesSoFar may be called from any thread while it runs.

#include "bridge/RunDiagnostics.h"
#include "bridge/RunRequest.h"
#include "bridge/RunResponse.h"

#include <cstddef>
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
}

// The file name the bridge library is loaded by.
inline constexpr const char *BridgeLibraryName = "libzeltophp.so";

// Raised by a text run when the library has no "ExecuteCode" entry.
class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads BridgeLibraryName by name alone and looks up "ExecutePHP", "RegisterVariables",
// "GetArray", "ExecuteCode" in that order, then the optional extension entries
// "ExecuteRun", "StopRun" and "StartEngine". When the library cannot be
// loaded, or one of the first three entries is missing, the bridge stays (or becomes
// again) unloaded.
// Silent: reports nothing.
void loadBridge();

// LoadBridge with another file name (a bare name is searched for, a path is taken as it is).
void loadBridgeFrom(const char *fileName);

// Frees the library and empties the handle and the entry pointers; nothing when
// not loaded.
void unloadBridge();

// True exactly while the library is loaded.
bool isBridgeLoaded();

// Empties the output buffer and forgets the last run's measures, diagnostics and
// response; when loaded, calls "ExecuteRun" for the file at path with the request (when
// the library has the extension, whose result also gives the measures, the diagnostics
// and the response), else "ExecutePHP" with the path and OutputChar, and stores its
// result in resultCode (left untouched otherwise). With a sink, the request's response
// goes to it as it arrives (a library that reports it only at the end, or a library
// without the extension, hands it over then), and the output buffer stays empty unless
// the request keeps the output. A library without the extension runs the file as a
// plain run: what else the request says is not sent. Returns the output buffer itself
// (valid until the next run, or until it is taken or cleared). An error raised inside
// the entry passes to the caller; the buffer keeps what was printed before it.
const std::string &executeScriptFile(const std::string &path, std::int32_t &resultCode,
                                     const RunRequest &request = RunRequest());

// As executeScriptFile with the script text ("ExecuteRun", else "ExecuteCode"). When
// loaded but the library has neither, raises BridgeError after emptying the buffer, with
// resultCode untouched.
const std::string &executeScriptText(const std::string &text, std::int32_t &resultCode,
                                     const RunRequest &request = RunRequest());

// Runs the file at path (file) or the script text, answering the request, beside the run
// in progress on another thread (a request that run made of its own site, which it may
// wait for): the library runs it in a host of its own. Its response goes to request.sink
// alone (required): the output buffer, the measures, the diagnostics and the response of
// the last run are left as they are, and no variables travel. Any thread, while another
// runs. Returns the entry's code; ZELTOPHP_BUSY (-5) when the library is not loaded or
// cannot run beside another run (no sink, too many beside it, or an older extension).
std::int32_t executeAlongside(bool file, const std::string &pathOrText, const RunRequest &request);
// The callback handed to the library: appends the low 8 bits of ch to the output
// buffer (a zero byte like any other).
extern "C" void outputChar(std::int32_t ch);

// The variables entries, for the script runner; empty while not loaded.
RegisterVariablesFunction registerVariablesEntry();
GetArrayFunction getArrayEntry();

// The diagnostics of the last run, as the result of "ExecuteRun" carried them: empty
// when not loaded, when the library has no extension or its result has no diagnostics
// (an older extension), or when they could not be copied (the run stands without them).
const std::vector<RunDiagnostic> &lastRunDiagnostics();

// The response of the last run, as the result of "ExecuteRun" carried it; empty while
// not loaded, when the library has no extension or its result has no response.
const RunResponse &lastRunResponse();

// True when the last run's result said it left $_GET just as the registered variables
// made it, so that merging its read-back text into them changes nothing worth the
// time; false when not loaded, for an older extension, or without the extension.
bool lastRunLeftVariablesAsSent();

// True when the loaded library takes a run's request (it has the extension); false
// when not loaded.
bool takesRunRequests();

// The output buffer: everything the current or last run printed (length-counted).
const std::string &outputBuffer();

// Moves the output buffer's bytes out, without copying them; the buffer is empty after.
std::string takeOutputBuffer();

// How many bytes the run in progress has printed so far (the last run's total once it
// ended). Any thread.
std::size_t outputBytesSoFar();

// What the library reported of the last run through its extension.
struct RunMeasures {
    bool known = false;           // false: no run yet, or a library without the extension
    std::int64_t wallTimeNs = 0;  // the run's wall time, as the library measured it
    std::int64_t peakMemory = -1; // memory_get_peak_usage(true) at the script's end; -1: none
};
const RunMeasures &lastRunMeasures();

// True when the loaded library has the stop entry.
bool canStopRun();

// Asks the library to stop the run in progress; any thread. False when the library is
// not loaded, has no stop entry, or no run was in progress.
bool stopRun();

// Asks the library to start its engine now without waiting for it, so that the engine
// loads while the program makes its window; the first run waits for it. False when the
// library is not loaded, has no such entry ("StartEngine"), is in a run, or could not
// start its engine (the first run then says why).
bool startEngine();

// Empties the output buffer and gives its memory back (at program end).
void clearOutputBuffer();

// What the engine's compile check found of a script text (checkCompile).
struct CompileCheck {
    bool checked = false;                   // false: not loaded, a library without the check, or the engine failed
    bool compiles = false;                  // true: PHP compiles the text (it may still have reported a warning)
    std::vector<RunDiagnostic> diagnostics; // what the compile reported: the parse or compile error
};

// True when the loaded library has the compile check ("CompileOnly").
bool checksCompiles();

// Has the library compile `text` as a text run of it would compile it, without running a
// line of it: as code (asFile false) or read as a file is (tags, inline HTML), under the
// name scriptFile gives it (empty: "Command line code"). Blocks until the engine answers;
// any thread, while a run is in progress too (a check never waits for it, nor a run for
// a check), but not while the bridge is being unloaded.
CompileCheck checkCompile(const std::string &text, bool asFile, const std::string &scriptFile = {});

} // namespace zelto

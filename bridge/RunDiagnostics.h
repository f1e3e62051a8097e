#pragma once
// What PHP reported during a run (errors, warnings, notices, deprecations, an uncaught
// exception), as the result of the bridge library's extension carries it: PHP's type,
// message, file and line of each, in order.

#include <cstdint>
#include <string>
#include <vector>

namespace zelto {

extern "C" {
// The library's record of one diagnostic, in its C layout (ZeltoPhpDiagnostic).
struct BridgeDiagnosticRecord {
    std::int32_t type;     // PHP's E_* value
    std::int32_t line;     // from 1; 0 when PHP named none
    std::int32_t inScript; // 1: in the script the run was given; 0: an included file, eval()'d code
    std::int32_t reserved;
    const char *file;
    const char *message;
};
}

// One diagnostic of a run.
struct RunDiagnostic {
    int type = 0;          // PHP's E_* value; an uncaught exception is a fatal error
    int line = 0;          // from 1; 0 when PHP named none
    bool inScript = false; // in the script that ran, not in an included file or eval()'d code
    std::string file;      // as PHP names it: "Command line code" for a script text
    std::string message;   // without its type and place
};

// The name PHP gives a script text in its messages.
inline constexpr const char *ScriptTextFileName = "Command line code";

// True for the kinds after which PHP does not go on: fatal errors (uncaught exceptions
// among them), parse and compile errors, E_USER_ERROR, E_RECOVERABLE_ERROR.
bool endsScript(int type);

// The caption PHP shows before the message: "Fatal error", "Warning", "Notice",
// "Deprecated", "Parse error", "Recoverable fatal error", "Strict Standards";
// "Unknown error" for a type PHP does not have.
std::string diagnosticCaption(int type);

// Copies count records (none for a null table or a count below 1); a null text is empty.
std::vector<RunDiagnostic> copyDiagnostics(const BridgeDiagnosticRecord *records, std::int32_t count);

} // namespace zelto

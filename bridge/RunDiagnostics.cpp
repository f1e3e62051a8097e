#include "bridge/RunDiagnostics.h"

namespace zelto {

namespace {
// PHP's E_* values.
enum : int {
    Error = 1,
    Warning = 2,
    Parse = 4,
    Notice = 8,
    CoreError = 16,
    CoreWarning = 32,
    CompileError = 64,
    CompileWarning = 128,
    UserError = 256,
    UserWarning = 512,
    UserNotice = 1024,
    Strict = 2048,
    RecoverableError = 4096,
    Deprecated = 8192,
    UserDeprecated = 16384,
};
} // namespace

bool endsScript(int type)
{
    return (type & (Error | Parse | CoreError | CompileError | UserError | RecoverableError)) != 0;
}

std::string diagnosticCaption(int type)
{
    // As php_error_cb words them.
    switch (type) {
    case Error:
    case CoreError:
    case CompileError:
    case UserError: return "Fatal error";
    case RecoverableError: return "Recoverable fatal error";
    case Warning:
    case CoreWarning:
    case CompileWarning:
    case UserWarning: return "Warning";
    case Parse: return "Parse error";
    case Notice:
    case UserNotice: return "Notice";
    case Strict: return "Strict Standards";
    case Deprecated:
    case UserDeprecated: return "Deprecated";
    default: return "Unknown error";
    }
}

std::vector<RunDiagnostic> copyDiagnostics(const BridgeDiagnosticRecord *records, std::int32_t count)
{
    std::vector<RunDiagnostic> list;
    if (!records || count < 1)
        return list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const BridgeDiagnosticRecord &r = records[i];
        RunDiagnostic &d = list.emplace_back();
        d.type = r.type;
        d.line = r.line > 0 ? r.line : 0;
        d.inScript = r.inScript != 0;
        d.file = r.file ? r.file : "";
        d.message = r.message ? r.message : "";
    }
    return list;
}

} // namespace zelto

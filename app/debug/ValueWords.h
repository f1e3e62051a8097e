#pragma once
// How the debug panel and the editor's value tip word a value or an evaluation that gave
// none, in one place.

#include "debugger/DebugTypes.h"

#include <QString>

namespace zelto {

// "int", "string", "object Point": a value's type as the panel's type column shows it.
QString typeText(const debugger::DebugValue &value);
// Why an evaluation failed, for the user: the exception's "Class: message" when it
// threw, else what went wrong in Russian (the engine's own message when it gave one).
QString failureText(const debugger::WatchResult &result);
// One line for a tip or the evaluation's result: "$a (int) = 41", or
// "$a: <why it failed>".
QString resultLine(const debugger::WatchResult &result);
// How the pause's exception is shown: "Исключение RuntimeException: boom" (or
// "Неперехваченное исключение ..."); empty for none.
QString exceptionLine(const debugger::ThrownException &thrown);

} // namespace zelto

#pragma once
// What the panel shows of a value the engine's debugger described: its text as PHP's
// var_export() writes it (a summary for an array or an object, whose children come by
// page), its type, and the expression that reaches it.

#include "debugger/DbgpMessages.h"
#include "debugger/DebugTypes.h"

#include <QByteArray>
#include <QString>

namespace debugger {

// A string as var_export() writes it: in single quotes, "\" and "'" escaped with "\",
// a zero byte as '' . "\0" . ''. Bytes that are not UTF-8 are shown as U+FFFD.
QString exportedString(const QByteArray &bytes);

// The value of `property` for the panel. name: as shown in the first column ("$a"; an
// array's key as var_export writes it: 0, 'key'; a property's name). The text of a
// string the debugger cut short ends with " …"; an uninitialized variable has the type
// "uninitialized" and no text.
DebugValue debugValueOf(const DbgpProperty &property);

} // namespace debugger

#pragma once

// What a paused debug run shows: plain values handed from the debugger client to the
// window's debug panel. No Qt object, no protocol detail: the panel can be built and
// tested with values made by hand. The breakpoints the session sets are the editor's
// (marks/LineBreakpoint.h).

#include <QString>
#include <QVector>

namespace debugger {

// One frame of the call stack at a pause, the innermost first (depth 0).
struct StackFrame {
    int depth = 0;
    QString function;          // "{main}" for the script's top level, "name" or "Class->name"
    QString file;              // the file as the engine knows it (a file: address or a path)
    int line = 0;              // 1-based
    bool inEditorText = false; // the frame runs the editor's own text

    bool operator==(const StackFrame &other) const = default;
};

// A variable, an element of an array or a property of an object, as the panel shows it.
// Arrays and objects come without their children: the panel asks for a page of them
// by `expression` when the user opens the row.
struct DebugValue {
    QString name;       // "$a", "0", "'key'", "prop" — as shown in the first column
    QString expression; // the full PHP expression that reaches it: "$a['key']->prop"
    QString type;       // "int", "string", "array", "object", "null", "bool", "float", ...
    QString className;  // for an object
    QString text;       // the value as var_export writes it; for an array or object a summary
    int childCount = 0; // elements or properties an array or object holds
    bool hasChildren() const { return childCount > 0; }

    bool operator==(const DebugValue &other) const = default;
};

// A watch expression and what it gave at the last pause (the engine's error message as
// text, with `failed` set, when the expression could not be evaluated; empty when the
// engine said none).
struct WatchResult {
    // Why an evaluation gave no value, for the panel to word: the engine's own message
    // (Other), the exception it threw ("Class: message" in the text), an expression that
    // is not PHP, a variable the frame does not have.
    enum class Failure { Other, Thrown, NotPhp, Undefined };

    QString expression;
    DebugValue value;
    bool failed = false;
    Failure failure = Failure::Other;
};

// The exception a pause stopped at (break on exceptions); empty at another pause.
struct ThrownException {
    QString className;
    QString message;
    bool uncaught = false; // the script ends with it: the stack has unwound already
    bool isEmpty() const { return className.isEmpty(); }

    bool operator==(const ThrownException &other) const = default;
};

} // namespace debugger

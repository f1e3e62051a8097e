#pragma once
// The PHP this client reads from the editor's text and writes to the engine's debugger,
// beyond what the protocol itself says: the variable under the pointer, whether an
// expression is a variable's path (which the debugger reaches in any frame), a value the
// user typed as a PHP literal, the code that evaluates an expression in a frame and
// catches what it throws, and what an exception break says. Plain values, no texts for
// the user.

#include "debugger/DebugTypes.h"

#include <QByteArray>
#include <QString>

namespace debugger {

// The variable, property or element path under `column` (0-based, in characters) of
// `line`: "$name", "$obj->prop", "$arr['k']", "$a[0]->b", from its "$" to the end of the
// part under the column (the pointer on "prop" of "$o->prop->x" gives "$o->prop").
// Empty when the column is on no such path ("$" alone, a keyword, a string's text).
QString variablePathAt(const QString &line, int column);

// True for a path the debugger reaches by name in any frame (property_get -d):
// "$a", "$a->b", "$a['k']", "$a[\"k\"]", "$a[3]", "$this->x". Not for a call, an
// operator or a "$" inside a string.
bool isVariablePath(const QString &expression);

// What a typed value is as PHP: the type the debugger is told and the data sent.
struct ValueLiteral {
    enum class Error { None, Empty, NotAValue };
    Error error = Error::None;
    QString type;    // "int", "float", "bool", "string", "null"
    QByteArray data; // int, float: the number; bool: "1" or "0"; string: the bytes; null: empty
    bool ok() const { return error == Error::None; }
};

// A value the user typed into a value cell: an integer ("42", "-7"), a float ("2.5",
// "1e3"), true or false, null (any case), or a string in single or double quotes (the
// quotes' escapes undone). A text not in quotes is a string when the value was one
// (currentType "string"); otherwise it is no value (Error::NotAValue).
ValueLiteral parseValueLiteral(const QString &typed, const QString &currentType);

// A string as a PHP literal in single quotes, any bytes kept.
QByteArray phpStringLiteral(const QByteArray &bytes);

// One PHP expression that evaluates `expression` where it is evaluated (the frame's
// variables and $this are the arrow function's) and gives [its value] or, when it
// throws, the string "Class: message".
QByteArray catchingEvaluation(const QString &expression);

// The exception an exception break stopped at. `name` is the break's exception
// attribute (the class, or "Fatal error" for an uncaught one, whose text is PHP's
// "Uncaught Class: message in file:line" and its stack trace); `text` the message.
ThrownException thrownException(const QString &name, const QString &text);

} // namespace debugger

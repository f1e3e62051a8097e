#pragma once
// One name the editor can offer: a function, a class, a constant, a member of a class or
// a variable, with what the user is shown of it.

#include <QString>
#include <QVector>

namespace zelto {

enum class NameKind {
    Function,
    Class,
    Interface,
    Trait,
    Enum,
    Constant,
    Method,
    StaticMethod,
    ClassConstant,
    StaticProperty,
    Property,
    Variable,
    Keyword,
};

// The kind as the user reads it ("функция", "класс", ...).
QString kindCaption(NameKind kind);

struct NameEntry {
    QString name; // as it is written in code: "strlen", "PDO", "$_GET", "ATTR_ERRMODE"
    NameKind kind = NameKind::Function;
    QString signature; // functions and methods: "(string $string): int"; empty otherwise
    QString origin;    // the extension that gives it ("standard"), or empty for the text's own
    QString owner;     // members: the class they belong to
    QString doc;       // the text's own: the doc comment before its declaration
    int position = -1; // the text's own: byte offset of its name in the text
};

// "strlen(string $string): int", the name and the signature; for a member the class's
// name is not included.
QString nameWithSignature(const NameEntry &entry);

} // namespace zelto

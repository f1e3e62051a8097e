/*
 * Turns name entries into the text shown to the user: a caption chosen by kind, and the name
 * joined to its signature.
 */
#include "app/assist/NameEntry.h"

namespace zelto {

QString kindCaption(NameKind kind)
{
    switch (kind) {
    case NameKind::Function: return QStringLiteral("функция");
    case NameKind::Class: return QStringLiteral("класс");
    case NameKind::Interface: return QStringLiteral("интерфейс");
    case NameKind::Trait: return QStringLiteral("трейт");
    case NameKind::Enum: return QStringLiteral("перечисление");
    case NameKind::Constant: return QStringLiteral("константа");
    case NameKind::Method: return QStringLiteral("метод");
    case NameKind::StaticMethod: return QStringLiteral("статический метод");
    case NameKind::ClassConstant: return QStringLiteral("константа класса");
    case NameKind::StaticProperty: return QStringLiteral("статическое свойство");
    case NameKind::Property: return QStringLiteral("свойство");
    case NameKind::Variable: return QStringLiteral("переменная");
    case NameKind::Keyword: return QStringLiteral("ключевое слово");
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new kind lacks its caption.
    return {};
}

QString nameWithSignature(const NameEntry &entry)
{
    // The signature brings its own parentheses, so no separator is needed; a constant, whose
    // signature is empty, gives its bare name.
    return entry.name + entry.signature;
}

} // namespace zelto

#include "debugger/DebugValueText.h"

namespace debugger {

namespace {

// var_export() writes a float so that it reads back as the same float, with ".0" on a
// whole number; the debugger writes it as printf's %G-like form of PHP's precision.
QString exportedFloat(const QByteArray &text)
{
    const QString t = QString::fromLatin1(text).trimmed();
    const QString lower = t.toLower();
    if (lower == u"inf")
        return QStringLiteral("INF");
    if (lower == u"-inf")
        return QStringLiteral("-INF");
    if (lower == u"nan" || lower == u"-nan")
        return QStringLiteral("NAN");
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return t;
    QString shortest = QString::number(value, 'g', 17);
    // The shortest text that reads back as the same number, as PHP's precision -1 does.
    for (int digits = 1; digits <= 17; ++digits) {
        const QString candidate = QString::number(value, 'g', digits);
        if (candidate.toDouble() == value) {
            shortest = candidate;
            break;
        }
    }
    shortest.replace(QStringLiteral("e+"), QStringLiteral("E+")).replace(QStringLiteral("e-"), QStringLiteral("E-"));
    if (!shortest.contains(u'.')) {
        const qsizetype exponent = shortest.indexOf(u'E');
        shortest.insert(exponent < 0 ? shortest.size() : exponent, QStringLiteral(".0"));
    }
    return shortest;
}

// The key of an element as var_export writes it: a number as it is, a text quoted. The
// debugger's full name tells which it is: $a[0] or $a["key"].
QString exportedKey(const DbgpProperty &property)
{
    const QString &full = property.fullName;
    if (full.endsWith(u']')) {
        const qsizetype open = full.lastIndexOf(u'[');
        if (open >= 0 && open + 1 < full.size() && (full.at(open + 1) == u'"' || full.at(open + 1) == u'\''))
            return exportedString(property.name.toUtf8());
    }
    return property.name;
}

} // namespace

QString exportedString(const QByteArray &bytes)
{
    QString out = QStringLiteral("'");
    qsizetype from = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '\0')
            continue;
        QString piece = QString::fromUtf8(bytes.mid(from, i - from));
        piece.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        out += piece;
        if (i < bytes.size())
            out += QStringLiteral("' . \"\\0\" . '");
        from = i + 1;
    }
    return out + u'\'';
}

DebugValue debugValueOf(const DbgpProperty &property)
{
    DebugValue value;
    const bool element = property.fullName.endsWith(u']') && !property.name.startsWith(u'$');
    value.name = element ? exportedKey(property) : property.name;
    value.expression = property.fullName.isEmpty() ? property.name : property.fullName;
    value.type = property.type;
    value.className = property.className;
    value.childCount = property.type == u"array" || property.type == u"object" ? property.childCount : 0;
    const QString &type = property.type;
    if (type == u"int") {
        value.text = QString::fromLatin1(property.value).trimmed();
    } else if (type == u"float") {
        value.text = exportedFloat(property.value);
    } else if (type == u"bool") {
        value.text = property.value.trimmed() == "1" ? QStringLiteral("true") : QStringLiteral("false");
    } else if (type == u"null") {
        value.text = QStringLiteral("NULL");
    } else if (type == u"string") {
        value.text = exportedString(property.value);
        if (property.size > property.value.size())
            value.text += QStringLiteral(" …");
    } else if (type == u"array") {
        value.text = QStringLiteral("array (%1)").arg(property.childCount);
    } else if (type == u"object") {
        value.text = QStringLiteral("\\%1 object (%2)").arg(property.className).arg(property.childCount);
    } else if (type == u"uninitialized") {
        value.text.clear();
    } else {
        // A resource and what else the debugger names: its own words.
        value.text = QString::fromUtf8(property.value);
    }
    return value;
}

} // namespace debugger

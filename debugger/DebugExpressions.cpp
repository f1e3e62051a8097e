#include "debugger/DebugExpressions.h"

#include <QRegularExpression>

namespace debugger {

namespace {

// A variable's name as PHP reads one: a letter, "_" or a byte above ASCII first.
const QString Head = QStringLiteral(R"(\$[A-Za-z_\x{80}-\x{10FFFF}][A-Za-z0-9_\x{80}-\x{10FFFF}]*)");
// A property, or an element by a number or a quoted key without interpolation.
const QString Part = QStringLiteral(
    R"((?:->[A-Za-z_][A-Za-z0-9_]*|\[\s*(?:-?\d+|'(?:[^'\\]|\\.)*'|"(?:[^"\\$]|\\.)*")\s*\]))");

const QRegularExpression &pathPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^") + Head + Part + QStringLiteral("*$"));
    return pattern;
}

// Backslash escapes of a double-quoted PHP string; others stay as written, as PHP keeps them.
QString undoubled(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 == body.size()) {
            out += c;
            continue;
        }
        const QChar next = body[++i];
        switch (next.unicode()) {
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case 'v': out += u'\v'; break;
        case 'f': out += u'\f'; break;
        case 'e': out += QChar(0x1b); break;
        case '0': out += QChar(0); break;
        case '\\':
        case '$':
        case '"': out += next; break;
        default: out += u'\\' + QString(next);
        }
    }
    return out;
}

QString unsingled(QStringView body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] == u'\\' && i + 1 < body.size() && (body[i + 1] == u'\\' || body[i + 1] == u'\''))
            ++i;
        out += body[i];
    }
    return out;
}

ValueLiteral literal(const char *type, const QByteArray &data)
{
    ValueLiteral value;
    value.type = QString::fromLatin1(type);
    value.data = data;
    return value;
}

} // namespace

QString variablePathAt(const QString &line, int column)
{
    static const QRegularExpression head(Head);
    static const QRegularExpression part(QStringLiteral("\\G") + Part);
    for (QRegularExpressionMatchIterator it = head.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        qsizetype end = match.capturedEnd();
        if (column < match.capturedStart())
            return {};
        // The parts after the name, up to the one the column is on.
        while (column >= end) {
            const QRegularExpressionMatch next = part.match(line, end);
            if (!next.hasMatch())
                break;
            end = next.capturedEnd();
        }
        if (column < end)
            return line.mid(match.capturedStart(), end - match.capturedStart());
    }
    return {};
}

bool isVariablePath(const QString &expression)
{
    return pathPattern().match(expression.trimmed()).hasMatch();
}

ValueLiteral parseValueLiteral(const QString &typed, const QString &currentType)
{
    static const QRegularExpression integer(QStringLiteral(R"(^[+-]?\d+$)"));
    static const QRegularExpression floating(QStringLiteral(R"(^[+-]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?$)"));
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        ValueLiteral empty;
        empty.error = ValueLiteral::Error::Empty;
        return empty;
    }
    bool fits = false;
    if (integer.match(text).hasMatch()) {
        const qlonglong number = text.toLongLong(&fits);
        // Past PHP_INT_MAX PHP reads a float.
        if (fits)
            return literal("int", QByteArray::number(number));
    }
    if (floating.match(text).hasMatch()) {
        text.toDouble(&fits);
        if (fits)
            return literal("float", text.toLatin1());
    }
    const QString lower = text.toLower();
    if (lower == u"true" || lower == u"false")
        return literal("bool", lower == u"true" ? "1" : "0");
    if (lower == u"null")
        return literal("null", {});
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == u'\'' || text.front() == u'"')) {
        const QStringView body = QStringView(text).mid(1, text.size() - 2);
        return literal("string", (text.front() == u'\'' ? unsingled(body) : undoubled(body)).toUtf8());
    }
    if (currentType == u"string")
        return literal("string", typed.toUtf8());
    ValueLiteral none;
    none.error = ValueLiteral::Error::NotAValue;
    return none;
}

QByteArray phpStringLiteral(const QByteArray &bytes)
{
    // A zero byte goes as "\0" between single-quoted pieces: the debugger reads the
    // command's data as a C string.
    QByteArray out = "'";
    for (char c : bytes) {
        if (c == '\0') {
            out += "' . \"\\0\" . '";
            continue;
        }
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + '\'';
}

QByteArray catchingEvaluation(const QString &expression)
{
    // The arrow function takes the frame's variables (by value) and $this; the closure
    // around it catches. The expression stands on lines of its own: a "//" comment at its
    // end cannot swallow the closing parentheses.
    return "(function ($zeltoValue) { try { return [$zeltoValue()]; } catch (\\Throwable $zeltoThrown) {"
           " return get_class($zeltoThrown) . ': ' . $zeltoThrown->getMessage(); } })(fn () => (\n" +
           expression.toUtf8() + "\n))";
}

ThrownException thrownException(const QString &name, const QString &text)
{
    ThrownException thrown;
    if (name != u"Fatal error") {
        thrown.className = name;
        thrown.message = text;
        return thrown;
    }
    thrown.uncaught = true;
    // The message may hold " in " itself: the file is the last one's, on the line before
    // the stack trace.
    static const QRegularExpression uncaught(
        QStringLiteral(R"(^Uncaught ([^\s:]+): (.*) in ([^\n]*):(\d+)(?:\nStack trace:|$))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = uncaught.match(text);
    if (match.hasMatch()) {
        thrown.className = match.captured(1);
        thrown.message = match.captured(2);
    } else {
        // A fatal error that is no exception (memory, time): PHP's words for it.
        thrown.className = name;
        thrown.message = text.section(u'\n', 0, 0);
    }
    return thrown;
}

} // namespace debugger

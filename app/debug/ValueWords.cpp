/*
 * Builds the display texts for values, failed evaluations and exceptions from the debugger's plain
 * structures. The functions keep no state; resultLine relies on typeText for a result that has a
 * value and on failureText for one that failed.
 */
#include "app/debug/ValueWords.h"

namespace zelto {

using debugger::WatchResult;

QString typeText(const debugger::DebugValue &value)
{
    return value.className.isEmpty() ? value.type : value.type + QLatin1Char(' ') + value.className;
}

QString failureText(const WatchResult &result)
{
    switch (result.failure) {
    // The value's text carries the exception's wording here, so it is passed on as it is.
    case WatchResult::Failure::Thrown: return result.value.text;
    case WatchResult::Failure::NotPhp: return QStringLiteral("ошибка в выражении: PHP не может его разобрать");
    case WatchResult::Failure::Undefined: return QStringLiteral("не определено в этом кадре");
    case WatchResult::Failure::Other: break;
    }
    // The engine gives most failures a message of its own; the others say so.
    return result.value.text.isEmpty() ? QStringLiteral("выражение не дало значения") : result.value.text;
}

QString resultLine(const WatchResult &result)
{
    if (result.failed)
        return result.expression + QStringLiteral(": ") + failureText(result);
    // One arg call fills all three places in a single pass, so a "%1" inside the expression or the
    // value stays as text; chained calls would replace it.
    return QStringLiteral("%1 (%2) = %3").arg(result.expression, typeText(result.value), result.value.text);
}

QString exceptionLine(const debugger::ThrownException &thrown)
{
    if (thrown.isEmpty())
        return {};
    const QString kind = thrown.uncaught ? QStringLiteral("Неперехваченное исключение") : QStringLiteral("Исключение");
    return QStringLiteral("%1 %2: %3").arg(kind, thrown.className, thrown.message);
}

} // namespace zelto

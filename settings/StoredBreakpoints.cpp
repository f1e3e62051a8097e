#include "settings/StoredBreakpoints.h"

#include <algorithm>
#include <utility>

namespace zelto {

namespace {

const QString breakpointsSection = QStringLiteral("BREAKPOINTS");
const QString countKey = QStringLiteral("Count");

// The keys of breakpoint i (from 0), in the order they are written.
const char *const Fields[] = {"File", "Line", "Enabled", "Condition", "HitCondition", "HitValue", "LogMessage"};

QString keyOf(const char *field, int index)
{
    return QString::fromLatin1(field) + QString::number(index + 1);
}

int storedCount(const IniFile &settingsFile)
{
    bool ok = false;
    const int count = settingsFile.readText(breakpointsSection, countKey).toInt(&ok);
    return ok ? std::clamp(count, 0, MaxStoredBreakpoints) : 0;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

FileBreakpoints readBreakpoints(const IniFile &settingsFile)
{
    FileBreakpoints found;
    const int count = storedCount(settingsFile);
    for (int i = 0; i < count; ++i) {
        const auto text = [&](const char *field) { return settingsFile.readText(breakpointsSection, keyOf(field, i)); };
        LineBreakpoint b;
        bool ok = false;
        b.line = text("Line").toInt(&ok);
        if (!ok || b.line <= 0)
            continue;
        b.enabled = text("Enabled") != u"0";
        b.condition = text("Condition");
        const QString hitCondition = text("HitCondition");
        const int hitValue = text("HitValue").toInt(&ok);
        if (ok && hitValue > 0 && (hitCondition == u">=" || hitCondition == u"==" || hitCondition == u"%")) {
            b.hitCondition = hitCondition;
            b.hitValue = hitValue;
        }
        b.logMessage = text("LogMessage");
        QVector<LineBreakpoint> &list = found[text("File")];
        const bool taken = std::any_of(list.cbegin(), list.cend(),
                                       [&](const LineBreakpoint &other) { return other.line == b.line; });
        if (!taken)
            list.append(b);
    }
    for (QVector<LineBreakpoint> &list : found)
        std::sort(list.begin(), list.end(),
                  [](const LineBreakpoint &a, const LineBreakpoint &b) { return a.line < b.line; });
    return found;
}

void writeBreakpoints(IniFile &settingsFile, const FileBreakpoints &breakpoints)
{
    QList<std::pair<QString, QString>> values;
    int written = 0;
    for (auto it = breakpoints.cbegin(); it != breakpoints.cend() && written < MaxStoredBreakpoints; ++it) {
        for (const LineBreakpoint &b : it.value()) {
            if (b.line <= 0 || holdsLineBreak(it.key()) || holdsLineBreak(b.condition) ||
                holdsLineBreak(b.logMessage) || written >= MaxStoredBreakpoints)
                continue;
            const bool hit = b.hasHitCount();
            const QString texts[] = {
                it.key(),    QString::number(b.line),          b.enabled ? QStringLiteral("1") : QStringLiteral("0"),
                b.condition, hit ? b.hitCondition : QString(), hit ? QString::number(b.hitValue) : QString(),
                b.logMessage};
            for (std::size_t f = 0; f < std::size(Fields); ++f)
                values.append({keyOf(Fields[f], written), texts[f]});
            ++written;
        }
    }
    // What was stored past the new count goes: its keys are emptied.
    for (int i = written; i < storedCount(settingsFile); ++i) {
        for (const char *field : Fields)
            values.append({keyOf(field, i), QString()});
    }
    values.prepend({countKey, QString::number(written)});
    settingsFile.writeTexts(breakpointsSection, values);
}

} // namespace zelto

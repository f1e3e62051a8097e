#pragma once

// A breakpoint on a line of the editor's text: what the editor holds in its margin and the
// debugger sets in the engine. A plain value, no widget and no protocol detail.

#include <QMap>
#include <QString>
#include <QVector>

namespace zelto {

// A breakpoint the user set on a line of the editor's text (1-based); an empty condition
// means "always". A condition is a PHP expression evaluated in the paused frame.
struct LineBreakpoint {
    int line = 0;
    QString condition;
    // A disabled breakpoint stays where it is and is not set in the engine.
    bool enabled = true;
    // The hit count it stops at: hitCondition ">=", "==" or "%" (a multiple of) with
    // hitValue; empty: every hit.
    QString hitCondition;
    int hitValue = 0;
    // A log point: its hit writes this message (text in which PHP's "$name" and
    // "{$expression}" are replaced as in a double-quoted string) and the run goes on.
    QString logMessage;

    bool isLogPoint() const { return !logMessage.trimmed().isEmpty(); }
    bool hasHitCount() const { return !hitCondition.isEmpty() && hitValue > 0; }

    bool operator==(const LineBreakpoint &other) const = default;
};

// The breakpoints of every file, by the file's clean absolute path; the key "" is the
// editor's text while it is saved in no file. Each file's list is by line, one a line.
using FileBreakpoints = QMap<QString, QVector<LineBreakpoint>>;

} // namespace zelto

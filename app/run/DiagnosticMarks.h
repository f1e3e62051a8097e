#pragma once
// The marks a run leaves in the editor: one for each line of the script that ran that
// raised a diagnostic, with the diagnostics' texts as its hint. Diagnostics of other
// files (an included one, eval()'d code) leave none.

#include "bridge/RunDiagnostics.h"
#include "marks/LineMark.h"

#include <QList>
#include <QString>
#include <vector>

namespace zelto {

// At most this many texts in one mark's hint; a line that raised more (a warning in a
// loop with changing values) says how many more there were.
inline constexpr int MaxTextsInMark = 10;

// A diagnostic as its hint shows it: PHP's caption and message, "Warning: Undefined
// variable $x".
QString diagnosticText(const RunDiagnostic &diagnostic);

// The marks of the diagnostics in the script that ran (lines from 1 become the editor's
// lines from 0): an error mark where one of a line's diagnostics ends the script, a
// warning mark otherwise. A text repeated on a line is shown once. Hints are plain text
// even where a message looks like markup; the hint machinery's line-break mark '*' in
// a message is shown as U+2217, so that it breaks nothing.
QList<LineMark> marksOfRun(const std::vector<RunDiagnostic> &diagnostics);

} // namespace zelto

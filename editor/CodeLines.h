#pragma once
// Which lines of a PHP text hold code that runs: not blank, not only a comment, not only
// PHP's tags. A breakpoint on any other line would never stop: the debugger moves it to
// the next line that runs, as the engine does for a file it compiles.

#include <QByteArrayView>

namespace zelto {

// The first line from `line` on (both from 1) of `text` (lines split at LF, CR LF or CR)
// that holds code; 0 when none does. A text that starts with "<?" is read as a file is
// (HTML until its tag); any other as code without tags.
int firstLineThatRuns(QByteArrayView text, int line);

} // namespace zelto

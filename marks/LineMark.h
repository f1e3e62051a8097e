#pragma once

// A mark a run leaves on a line of the editor's text: what the run makes of its
// diagnostics and the editor shows in its margin. A plain value, no widget.

#include <QString>

namespace zelto {

enum class LineMarkKind { Warning, Error };

struct LineMark {
    int line = 0; // from 0, as the editor counts its lines
    LineMarkKind kind = LineMarkKind::Warning;
    QString toolTip; // the hint of the mark: the text area's tool tip while the pointer is on it
};

} // namespace zelto

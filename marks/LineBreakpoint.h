#pragma once

// A breakpoint on a line of the editor's text: what the editor holds in its margin and the
// debugger sets in the engine. A plain value, no widget and no protocol detail.

#include <QString>

namespace zelto {

// A breakpoint the user set on a line of the editor's text (1-based); an empty condition
// means "always". A condition is a PHP expression evaluated in the paused frame.
struct LineBreakpoint {
    int line = 0;
    QString condition;

    bool operator==(const LineBreakpoint &other) const = default;
};

} // namespace zelto

#pragma once
// Outer bounds brought within the available desktop (all screens, without their task
// bars and docks), for bounds that come from outside, such as the settings file: a
// window far larger than the desktop is painted into a backing store of its size
// (gigabytes, or a crash), and one that lies on no screen cannot be reached.

#include <QRect>

namespace zelto {

// The bounds with a width and height of at least 0 and at most those of the available
// desktop; the top-left corner unchanged.
QRect sizedToDesktop(const QRect &outer);

// The bounds as they are when some part of them lies on the available area of a
// screen (with `wholly`, when all of them lie on one); otherwise moved (size kept) the
// least distance that puts them wholly on the nearest screen's available area, or as
// much of them as that area holds, from its top-left corner. Unchanged when there is
// no screen.
QRect placedOnDesktop(const QRect &outer, bool wholly = false);

} // namespace zelto

#pragma once
// A top-level window's outer bounds: its frame and caption included, in screen
// coordinates, the way the settings file stores the main window's geometry.
//
// Before a window is shown nobody knows how thick the window manager's frame will be.
// SetOuterBounds therefore takes the frame of another window already shown (or none),
// and once the window's real frame is known corrects the window a single time, so that
// the outer bounds asked for are the ones the window has on screen. Without a window
// manager there is no frame, and the outer bounds are the window's own.

#include <QRect>

class QWidget;

namespace zelto {

// The outer bounds the window has, or, while it is hidden after SetOuterBounds, the
// ones it will get when shown.
QRect outerBounds(const QWidget &window);

// Gives the top-level window these outer bounds (a width or height smaller than the
// frame leaves the window no room inside it). Works on hidden and shown windows.
void setOuterBounds(QWidget &window, const QRect &outer);

} // namespace zelto

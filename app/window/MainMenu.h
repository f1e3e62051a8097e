#pragma once
// The main menu: its menus and items, each with its object name ("NewItem" ...), its
// caption and its key. An item that has a button on the strip clicks that button; the
// debug run's items are handed to it as they are; the others are connected by the
// window, found by name.

#include "app/debugrun/DebugRunActions.h"

class QMenuBar;

namespace zelto {

class ToolStrip;

// Fills the bar with the menus and their items (the keys act anywhere in the window);
// the debug run's items.
DebugRunActions buildMainMenu(QMenuBar *bar, const ToolStrip &strip);

} // namespace zelto

#pragma once
// The main menu: its menus and items, each with its object name ("NewItem" ...), its
// caption and its key. An item that has a button on the strip clicks that button; the
// others are connected by the window, found by name.

class QMenuBar;

namespace zelto {

class ToolStrip;

// Fills the bar with the menus and their items (the keys act anywhere in the window).
void buildMainMenu(QMenuBar *bar, const ToolStrip &strip);

} // namespace zelto

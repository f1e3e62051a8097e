#pragma once
// The main window's design values: its toolbar buttons (number, object name, place in
// the strip, hint) and the templates of the editor's pop-up menu.

class QObject;

namespace zelto {

class MultiLineHint;

// The hint window of the main window's controls, of its designed look: lines broken at
// '*', blue on white.
MultiLineHint *makeWindowHint(QObject *window);

struct ButtonDesign {
    int number;
    const char *name;
    int left;
    const char *hint;
};

struct TemplateItem {
    const char *name;
    const char *caption;
};

// The strip's buttons, left to right.
extern const ButtonDesign Buttons[16];
// The pop-up menu's templates, in order.
extern const TemplateItem Templates[27];

} // namespace zelto

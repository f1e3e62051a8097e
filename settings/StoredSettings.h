#pragma once
// The thirteen values the settings file carries from one run to the next: the
// foreground colours of eight token classes of the PHP highlighter (section
// "ATTRIBUTES"), the main window's outer bounds ("FORM") and the editor pane's height
// ("EDITOR").

#include "editor/HighlightAttribute.h"
#include "settings/IniFile.h"

#include <array>
#include <functional>

class QWidget;

namespace zelto {

// The highlighter's eight token attributes whose colours are stored. The pointers are
// not owned; they must outlive every call that is given them.
struct HighlightAttributeSet {
    HighlightAttribute *comment = nullptr;
    HighlightAttribute *identifier = nullptr;
    HighlightAttribute *invalidSymbol = nullptr;
    HighlightAttribute *key = nullptr;
    HighlightAttribute *number = nullptr;
    HighlightAttribute *string = nullptr;
    HighlightAttribute *symbol = nullptr;
    HighlightAttribute *variable = nullptr;

    // The attributes of a highlighter that offers commentAttribute() ... variableAttribute(), as
    // PhpHighlighter does.
    template <class Highlighter>
    static HighlightAttributeSet of(const Highlighter &highlighter)
    {
        return {highlighter.commentAttribute(), highlighter.identifierAttribute(), highlighter.invalidSymbolAttribute(),
                highlighter.keyAttribute(),     highlighter.numberAttribute(),     highlighter.stringAttribute(),
                highlighter.symbolAttribute(),  highlighter.variableAttribute()};
    }
};

// One stored colour: its key under "ATTRIBUTES" and the attribute it belongs to.
struct StoredColour {
    const char *key;
    HighlightAttribute *HighlightAttributeSet::*attribute;
};

// The section of the colours: "ATTRIBUTES".
extern const char *const AttributesSection;

// The eight stored colours in the order they are read at start-up and written by the
// colours dialog: "Comments", "Identifiers", "InvalidSymbols", "Keywords", "Numbers",
// "Symbols", "Variables", "Strings".
const std::array<StoredColour, 8> &storedColors();

// The start-up reads, in this order, each value applied right after its read: the eight
// colours (through the attributes' setters, so the editor repaints), then "FORM" "Top",
// "Left", "Height", "Width" as the main window's outer bounds (frame included; the window
// may still be hidden, it gets these bounds when shown), then "EDITOR" "Height" through
// setEditorHeight. A key the file does not hold leaves its value as it is (the design
// value); a key it holds is applied as it reads, 0 included, as long as the window then
// fits the available desktop: a width or height beyond the desktop's is brought down to
// it (a negative one up to 0), bounds that leave no part of the window on any screen
// (or that were cut down to the desktop's size and then do not lie wholly on one) are
// moved onto the nearest one (placedOnDesktop), and the editor's height is kept
// within 0 and what the window can hold (its outer height, less what the window's
// layout needs beside the editor: minimumSizeHint). Writes nothing, never throws.
void readStartupSettings(const IniFile &settingsFile, const HighlightAttributeSet &attributes, QWidget &mainWindow,
                         const std::function<void(int)> &setEditorHeight);

// The close writes, in this order: "FORM" "Top", "Left", "Height", "Width" (the main
// window's current outer bounds, whatever its state), then "EDITOR" "Height".
// Throws IniFileError at the first refused write; the keys after it are not
// written and those before it stay written.
void writeCloseSettings(IniFile &settingsFile, const QWidget &mainWindow, int editorHeight);

// WriteCloseSettings for the main window's close handler: a refused write is shown by
// the application's default error handler (Application::HandleException) and gives
// false, upon which the caller abandons the close (the window stays open). True when
// all five values were written.
bool tryWriteCloseSettings(IniFile &settingsFile, const QWidget &mainWindow, int editorHeight);

// Writes the eight attributes' current colours under "ATTRIBUTES" in the order of
// storedColors(). Throws IniFileError at the first refused write.
void writeColorSettings(IniFile &settingsFile, const HighlightAttributeSet &attributes);

} // namespace zelto

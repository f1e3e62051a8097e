#pragma once
// The editor's commands and its key map: which key runs which command.

#include <QKeyCombination>
#include <QString>
#include <vector>

namespace zelto {

enum EditorCommand : int {
    ecUp,
    ecSelUp,
    ecScrollUp,
    ecDown,
    ecSelDown,
    ecScrollDown,
    ecLeft,
    ecSelLeft,
    ecWordLeft,
    ecSelWordLeft,
    ecRight,
    ecSelRight,
    ecWordRight,
    ecSelWordRight,
    ecPageDown,
    ecSelPageDown,
    ecPageBottom,
    ecSelPageBottom,
    ecPageUp,
    ecSelPageUp,
    ecPageTop,
    ecSelPageTop,
    ecLineStart,
    ecSelLineStart,
    ecEditorTop,
    ecSelEditorTop,
    ecLineEnd,
    ecSelLineEnd,
    ecEditorBottom,
    ecSelEditorBottom,
    ecToggleMode,
    ecCopy,
    ecCut,
    ecPaste,
    ecDeleteChar,
    ecDeleteLastChar,
    ecDeleteLastWord,
    ecUndo,
    ecRedo,
    ecLineBreak,
    ecTab,
    ecShiftTab,
    ecContextHelp,
    ecSelectAll,
    ecBlockIndent,
    ecBlockUnindent,
    ecInsertLine,
    ecDeleteWord,
    ecDeleteLine,
    ecDeleteEOL,
    ecGotoMarker0,
    ecGotoMarker1,
    ecGotoMarker2,
    ecGotoMarker3,
    ecGotoMarker4,
    ecGotoMarker5,
    ecGotoMarker6,
    ecGotoMarker7,
    ecGotoMarker8,
    ecGotoMarker9,
    ecSetMarker0,
    ecSetMarker1,
    ecSetMarker2,
    ecSetMarker3,
    ecSetMarker4,
    ecSetMarker5,
    ecSetMarker6,
    ecSetMarker7,
    ecSetMarker8,
    ecSetMarker9,
    ecNormalSelect,
    ecColumnSelect,
    ecLineSelect,
    ecMatchBracket,
};

// One binding of the key map.
struct KeyStroke {
    EditorCommand command;
    QKeyCombination key; // Shift+Tab is stored as Shift with Qt::Key_Tab
};

// The editor's key map: 82 bindings in their stored order, from ecUp on Up to
// ecMatchBracket on Ctrl+Shift+B.
const std::vector<KeyStroke> &defaultKeyStrokes();

// The command's name as the key map lists it ("ecSelWordLeft").
QString editorCommandName(EditorCommand command);

// A key press reduced to what the key map tells apart: Shift, Ctrl, Alt and Meta with
// the key; keypad keys as their main-block twins; Backtab as Shift+Tab; Ctrl+Shift
// with the shifted symbols of the digit row (US layout) as Ctrl+Shift+digit.
QKeyCombination normalizedKey(int key, Qt::KeyboardModifiers modifiers);

// The Latin letter or digit key at a keyboard position, from the XKB key code Linux
// reports as the native scan code (evdev code + 8) on the US layout; 0 for others.
// With a Cyrillic layout Ctrl+Shift+I reports a Cyrillic key: the position finds I.
int latinKeyAtScanCode(quint32 scanCode);

} // namespace zelto

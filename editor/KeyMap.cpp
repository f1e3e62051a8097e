#include "editor/KeyMap.h"

namespace zelto {

namespace {

constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

QKeyCombination key(Qt::KeyboardModifiers modifiers, Qt::Key k)
{
    return QKeyCombination(modifiers, k);
}

std::vector<KeyStroke> makeKeyStrokes()
{
    std::vector<KeyStroke> map = {
        {ecUp, key(None, Qt::Key_Up)},
        {ecSelUp, key(Shift, Qt::Key_Up)},
        {ecScrollUp, key(Ctrl, Qt::Key_Up)},
        {ecDown, key(None, Qt::Key_Down)},
        {ecSelDown, key(Shift, Qt::Key_Down)},
        {ecScrollDown, key(Ctrl, Qt::Key_Down)},
        {ecLeft, key(None, Qt::Key_Left)},
        {ecSelLeft, key(Shift, Qt::Key_Left)},
        {ecWordLeft, key(Ctrl, Qt::Key_Left)},
        {ecSelWordLeft, key(Ctrl | Shift, Qt::Key_Left)},
        {ecRight, key(None, Qt::Key_Right)},
        {ecSelRight, key(Shift, Qt::Key_Right)},
        {ecWordRight, key(Ctrl, Qt::Key_Right)},
        {ecSelWordRight, key(Ctrl | Shift, Qt::Key_Right)},
        {ecPageDown, key(None, Qt::Key_PageDown)},
        {ecSelPageDown, key(Shift, Qt::Key_PageDown)},
        {ecPageBottom, key(Ctrl, Qt::Key_PageDown)},
        {ecSelPageBottom, key(Ctrl | Shift, Qt::Key_PageDown)},
        {ecPageUp, key(None, Qt::Key_PageUp)},
        {ecSelPageUp, key(Shift, Qt::Key_PageUp)},
        {ecPageTop, key(Ctrl, Qt::Key_PageUp)},
        {ecSelPageTop, key(Ctrl | Shift, Qt::Key_PageUp)},
        {ecLineStart, key(None, Qt::Key_Home)},
        {ecSelLineStart, key(Shift, Qt::Key_Home)},
        {ecEditorTop, key(Ctrl, Qt::Key_Home)},
        {ecSelEditorTop, key(Ctrl | Shift, Qt::Key_Home)},
        {ecLineEnd, key(None, Qt::Key_End)},
        {ecSelLineEnd, key(Shift, Qt::Key_End)},
        {ecEditorBottom, key(Ctrl, Qt::Key_End)},
        {ecSelEditorBottom, key(Ctrl | Shift, Qt::Key_End)},
        {ecToggleMode, key(None, Qt::Key_Insert)},
        {ecCopy, key(Ctrl, Qt::Key_Insert)},
        {ecCut, key(Shift, Qt::Key_Delete)},
        {ecPaste, key(Shift, Qt::Key_Insert)},
        {ecDeleteChar, key(None, Qt::Key_Delete)},
        {ecDeleteLastChar, key(None, Qt::Key_Backspace)},
        {ecDeleteLastChar, key(Shift, Qt::Key_Backspace)},
        {ecDeleteLastWord, key(Ctrl, Qt::Key_Backspace)},
        {ecUndo, key(Alt, Qt::Key_Backspace)},
        {ecRedo, key(Alt | Shift, Qt::Key_Backspace)},
        {ecLineBreak, key(None, Qt::Key_Return)},
        {ecLineBreak, key(Shift, Qt::Key_Return)},
        {ecTab, key(None, Qt::Key_Tab)},
        {ecShiftTab, key(Shift, Qt::Key_Tab)},
        {ecContextHelp, key(Ctrl, Qt::Key_F1)},
        {ecSelectAll, key(Ctrl, Qt::Key_A)},
        {ecCopy, key(Ctrl, Qt::Key_C)},
        {ecPaste, key(Ctrl, Qt::Key_V)},
        {ecCut, key(Ctrl, Qt::Key_X)},
        {ecBlockIndent, key(Ctrl | Shift, Qt::Key_I)},
        {ecBlockUnindent, key(Ctrl | Shift, Qt::Key_U)},
        {ecLineBreak, key(Ctrl, Qt::Key_M)},
        {ecInsertLine, key(Ctrl, Qt::Key_N)},
        {ecDeleteWord, key(Ctrl, Qt::Key_T)},
        {ecDeleteLine, key(Ctrl, Qt::Key_Y)},
        {ecDeleteEOL, key(Ctrl | Shift, Qt::Key_Y)},
        {ecUndo, key(Ctrl, Qt::Key_Z)},
        {ecRedo, key(Ctrl | Shift, Qt::Key_Z)},
    };
    for (int n = 0; n <= 9; ++n)
        map.push_back({static_cast<EditorCommand>(ecGotoMarker0 + n), key(Ctrl, static_cast<Qt::Key>(Qt::Key_0 + n))});
    for (int n = 0; n <= 9; ++n)
        map.push_back(
            {static_cast<EditorCommand>(ecSetMarker0 + n), key(Ctrl | Shift, static_cast<Qt::Key>(Qt::Key_0 + n))});
    map.push_back({ecNormalSelect, key(Ctrl | Shift, Qt::Key_N)});
    map.push_back({ecColumnSelect, key(Ctrl | Shift, Qt::Key_C)});
    map.push_back({ecLineSelect, key(Ctrl | Shift, Qt::Key_L)});
    map.push_back({ecMatchBracket, key(Ctrl | Shift, Qt::Key_B)});
    return map;
}

} // namespace

const std::vector<KeyStroke> &defaultKeyStrokes()
{
    static const std::vector<KeyStroke> map = makeKeyStrokes();
    return map;
}

QString editorCommandName(EditorCommand command)
{
    static const char *const names[] = {
        "ecUp",
        "ecSelUp",
        "ecScrollUp",
        "ecDown",
        "ecSelDown",
        "ecScrollDown",
        "ecLeft",
        "ecSelLeft",
        "ecWordLeft",
        "ecSelWordLeft",
        "ecRight",
        "ecSelRight",
        "ecWordRight",
        "ecSelWordRight",
        "ecPageDown",
        "ecSelPageDown",
        "ecPageBottom",
        "ecSelPageBottom",
        "ecPageUp",
        "ecSelPageUp",
        "ecPageTop",
        "ecSelPageTop",
        "ecLineStart",
        "ecSelLineStart",
        "ecEditorTop",
        "ecSelEditorTop",
        "ecLineEnd",
        "ecSelLineEnd",
        "ecEditorBottom",
        "ecSelEditorBottom",
        "ecToggleMode",
        "ecCopy",
        "ecCut",
        "ecPaste",
        "ecDeleteChar",
        "ecDeleteLastChar",
        "ecDeleteLastWord",
        "ecUndo",
        "ecRedo",
        "ecLineBreak",
        "ecTab",
        "ecShiftTab",
        "ecContextHelp",
        "ecSelectAll",
        "ecBlockIndent",
        "ecBlockUnindent",
        "ecInsertLine",
        "ecDeleteWord",
        "ecDeleteLine",
        "ecDeleteEOL",
    };
    constexpr int named = static_cast<int>(sizeof(names) / sizeof(names[0]));
    static_assert(named == ecGotoMarker0, "every command before the markers has a name");
    if (command < named)
        return QString::fromLatin1(names[command]);
    if (command <= ecGotoMarker9)
        return QStringLiteral("ecGotoMarker%1").arg(command - ecGotoMarker0);
    if (command <= ecSetMarker9)
        return QStringLiteral("ecSetMarker%1").arg(command - ecSetMarker0);
    switch (command) {
    case ecNormalSelect: return QStringLiteral("ecNormalSelect");
    case ecColumnSelect: return QStringLiteral("ecColumnSelect");
    case ecLineSelect: return QStringLiteral("ecLineSelect");
    case ecMatchBracket: return QStringLiteral("ecMatchBracket");
    default: return QString();
    }
}

QKeyCombination normalizedKey(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    if ((modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier)) {
        // With Shift held the digit row reports its symbols; the markers are bound to
        // the digits themselves.
        static const char shifted[] = ")!@#$%^&*(";
        for (int n = 0; n <= 9; ++n) {
            if (key == shifted[n])
                key = Qt::Key_0 + n;
        }
    }
    return QKeyCombination(modifiers, static_cast<Qt::Key>(key));
}

int latinKeyAtScanCode(quint32 scanCode)
{
    // Rows of the main block from XKB key code 10 (the digit 1) on.
    static const char digits[] = "1234567890";
    static const char top[] = "QWERTYUIOP";
    static const char home[] = "ASDFGHJKL";
    static const char bottom[] = "ZXCVBNM";
    if (scanCode >= 10 && scanCode < 20)
        return digits[scanCode - 10];
    if (scanCode >= 24 && scanCode < 34)
        return top[scanCode - 24];
    if (scanCode >= 38 && scanCode < 47)
        return home[scanCode - 38];
    if (scanCode >= 52 && scanCode < 59)
        return bottom[scanCode - 52];
    return 0;
}

} // namespace zelto

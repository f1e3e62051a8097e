// The key map: every binding runs its command; keys handed to the main menu run the
// menu's shortcut instead.

#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zelto;

using namespace editortest;
using Sci = QsciScintillaBase;

namespace {

constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

// Modifiers come first so that a case reads like its name: Shift+Up is k(Shift, Qt::Key_Up).
QKeyCombination k(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key);
}

// One row of the parameterized test. The optional members come last, so a row that leaves them out
// gets nullptr or -1, which switches off the matching step or check.
struct KeyCase {
    std::string name;
    // With several keys, it is enough that one of them is bound to this command; the others only
    // prepare the state or make the effect visible.
    EditorCommand command;             // what one of the keys is bound to
    std::vector<QKeyCombination> keys; // pressed in order
    // Text in the notation of setState() and state(): '|' is the caret and '^' the other end of
    // the selection. "a^b|" has b selected with the caret behind it; without '^' nothing is
    // selected.
    QByteArray before;
    // Empty means that the state is not compared, so an empty document cannot be expected through
    // this member.
    QByteArray after;
    // Typed after the state is set and before the keys, which gives the undo and redo cases an
    // edit to work on.
    const char *typedBefore = nullptr;
    // Typed after the keys, for a command whose effect shows only in later typing, such as the
    // switch to overwriting.
    const char *typedAfter = nullptr;
    const char *clipboardBefore = nullptr;
    const char *clipboardAfter = nullptr;
    // -1 means not checked. Zero could not serve for that, as SC_SEL_STREAM is 0 and one case
    // expects it.
    int selectionMode = -1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for a failing
// parameter instead of the bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds the list afresh at each call. It feeds the parameterized suite and also the check that no
// binding lacks a case, so a new binding needs a row here.
std::vector<KeyCase> keyCases()
{
    // Rows are positional, hence the runs of nullptr ahead of a later member. In "Shift+Up" the
    // caret leaves the end of cd for the end of ab while '^' stays behind cd. In "Alt+Backspace" X
    // is typed first, giving abX, and the undo returns to ab; the redo row goes one key further
    // and ends at abX. Plain PgDn on a short text runs to the very end, "ef|", while Ctrl+PgDn
    // keeps column 1, "e|f".
    std::vector<KeyCase> cases = {
        {"Up", ecUp, {k(None, Qt::Key_Up)}, "ab\ncd|", "ab|\ncd"},
        {"Shift+Up", ecSelUp, {k(Shift, Qt::Key_Up)}, "ab\ncd|", "ab|\ncd^"},
        {"Ctrl+Up", ecScrollUp, {k(Ctrl, Qt::Key_Up)}, "ab\nc|d", "ab\nc|d"},
        {"Down", ecDown, {k(None, Qt::Key_Down)}, "a|b\ncd", "ab\nc|d"},
        {"Shift+Down", ecSelDown, {k(Shift, Qt::Key_Down)}, "a|b\ncd", "a^b\nc|d"},
        {"Ctrl+Down", ecScrollDown, {k(Ctrl, Qt::Key_Down)}, "a|b\ncd", "a|b\ncd"},
        {"Left", ecLeft, {k(None, Qt::Key_Left)}, "ab|", "a|b"},
        {"Shift+Left", ecSelLeft, {k(Shift, Qt::Key_Left)}, "ab|", "a|b^"},
        {"Ctrl+Left", ecWordLeft, {k(Ctrl, Qt::Key_Left)}, "abc def|", "abc |def"},
        {"Ctrl+Shift+Left", ecSelWordLeft, {k(Ctrl | Shift, Qt::Key_Left)}, "abc def|", "abc |def^"},
        {"Right", ecRight, {k(None, Qt::Key_Right)}, "|ab", "a|b"},
        {"Shift+Right", ecSelRight, {k(Shift, Qt::Key_Right)}, "|ab", "^a|b"},
        {"Ctrl+Right", ecWordRight, {k(Ctrl, Qt::Key_Right)}, "ab|c def", "abc |def"},
        {"Ctrl+Shift+Right", ecSelWordRight, {k(Ctrl | Shift, Qt::Key_Right)}, "ab|c def", "ab^c |def"},
        {"PgDn, less than a page left", ecPageDown, {k(None, Qt::Key_PageDown)}, "a|b\ncd\nef", "ab\ncd\nef|"},
        {"Shift+PgDn", ecSelPageDown, {k(Shift, Qt::Key_PageDown)}, "a|b\ncd\nef", "a^b\ncd\nef|"},
        {"Ctrl+PgDn", ecPageBottom, {k(Ctrl, Qt::Key_PageDown)}, "a|b\ncd\nef", "ab\ncd\ne|f"},
        {"Ctrl+Shift+PgDn", ecSelPageBottom, {k(Ctrl | Shift, Qt::Key_PageDown)}, "a|b\ncd\nef", "a^b\ncd\ne|f"},
        {"PgUp, less than a page above", ecPageUp, {k(None, Qt::Key_PageUp)}, "ab\ncd\ne|f", "a|b\ncd\nef"},
        {"Shift+PgUp", ecSelPageUp, {k(Shift, Qt::Key_PageUp)}, "ab\ncd\ne|f", "a|b\ncd\ne^f"},
        {"Ctrl+PgUp", ecPageTop, {k(Ctrl, Qt::Key_PageUp)}, "ab\ncd\ne|f", "a|b\ncd\nef"},
        {"Ctrl+Shift+PgUp", ecSelPageTop, {k(Ctrl | Shift, Qt::Key_PageUp)}, "ab\ncd\ne|f", "a|b\ncd\ne^f"},
        {"Home", ecLineStart, {k(None, Qt::Key_Home)}, "x\nab|c", "x\n|abc"},
        {"Shift+Home", ecSelLineStart, {k(Shift, Qt::Key_Home)}, "ab|c", "|ab^c"},
        {"Ctrl+Home", ecEditorTop, {k(Ctrl, Qt::Key_Home)}, "ab\nc|d", "|ab\ncd"},
        {"Ctrl+Shift+Home", ecSelEditorTop, {k(Ctrl | Shift, Qt::Key_Home)}, "ab\nc|d", "|ab\nc^d"},
        {"End", ecLineEnd, {k(None, Qt::Key_End)}, "a|bc\nd", "abc|\nd"},
        {"Shift+End", ecSelLineEnd, {k(Shift, Qt::Key_End)}, "a|bc", "a^bc|"},
        {"Ctrl+End", ecEditorBottom, {k(Ctrl, Qt::Key_End)}, "a|b\ncd", "ab\ncd|"},
        {"Ctrl+Shift+End", ecSelEditorBottom, {k(Ctrl | Shift, Qt::Key_End)}, "a|b\ncd", "a^b\ncd|"},
        {"Ins then typing overwrites", ecToggleMode, {k(None, Qt::Key_Insert)}, "|abc", "X|bc", nullptr, "X"},
        {"Ctrl+Ins", ecCopy, {k(Ctrl, Qt::Key_Insert)}, "^ab|c", "^ab|c", nullptr, nullptr, nullptr, "ab"},
        {"Shift+Del", ecCut, {k(Shift, Qt::Key_Delete)}, "^ab|c", "|c", nullptr, nullptr, nullptr, "ab"},
        {"Shift+Ins", ecPaste, {k(Shift, Qt::Key_Insert)}, "a|b", "aXY|b", nullptr, nullptr, "XY"},
        {"Del", ecDeleteChar, {k(None, Qt::Key_Delete)}, "a|bc", "a|c"},
        {"Backspace", ecDeleteLastChar, {k(None, Qt::Key_Backspace)}, "ab|c", "a|c"},
        {"Shift+Backspace", ecDeleteLastChar, {k(Shift, Qt::Key_Backspace)}, "ab|c", "a|c"},
        {"Ctrl+Backspace", ecDeleteLastWord, {k(Ctrl, Qt::Key_Backspace)}, "abc def|", "abc |"},
        {"Alt+Backspace", ecUndo, {k(Alt, Qt::Key_Backspace)}, "ab|", "ab|", "X"},
        {"Alt+Shift+Backspace",
         ecRedo,
         {k(Alt, Qt::Key_Backspace), k(Alt | Shift, Qt::Key_Backspace)},
         "ab|",
         "abX|",
         "X"},
        {"Enter", ecLineBreak, {k(None, Qt::Key_Return)}, "ab|c", "ab\n|c"},
        {"Shift+Enter", ecLineBreak, {k(Shift, Qt::Key_Return)}, "ab|c", "ab\n|c"},
        {"keypad Enter", ecLineBreak, {k(Qt::KeypadModifier, Qt::Key_Enter)}, "ab|c", "ab\n|c"},
        {"Tab", ecTab, {k(None, Qt::Key_Tab)}, "|a", "\t|a"},
        {"Shift+Tab", ecShiftTab, {k(Shift, Qt::Key_Backtab)}, "\t|a", "|a"},
        {"Ctrl+F1", ecContextHelp, {k(Ctrl, Qt::Key_F1)}, "a|b", "a|b"},
        {"Ctrl+A", ecSelectAll, {k(Ctrl, Qt::Key_A)}, "a|b\ncd", "^ab\ncd|"},
        {"Ctrl+C", ecCopy, {k(Ctrl, Qt::Key_C)}, "^ab|c", "^ab|c", nullptr, nullptr, nullptr, "ab"},
        {"Ctrl+V", ecPaste, {k(Ctrl, Qt::Key_V)}, "a^b|", "aXY|", nullptr, nullptr, "XY"},
        {"Ctrl+X", ecCut, {k(Ctrl, Qt::Key_X)}, "^ab|c", "|c", nullptr, nullptr, nullptr, "ab"},
        {"Ctrl+Shift+I", ecBlockIndent, {k(Ctrl | Shift, Qt::Key_I)}, "a|b", "  a|b"},
        {"Ctrl+Shift+U", ecBlockUnindent, {k(Ctrl | Shift, Qt::Key_U)}, "    a|b", "  a|b"},
        {"Ctrl+M", ecLineBreak, {k(Ctrl, Qt::Key_M)}, "ab|c", "ab\n|c"},
        {"Ctrl+N", ecInsertLine, {k(Ctrl, Qt::Key_N)}, "ab|cd", "ab|\ncd"},
        {"Ctrl+T", ecDeleteWord, {k(Ctrl, Qt::Key_T)}, "a|bc def", "a|def"},
        {"Ctrl+Y", ecDeleteLine, {k(Ctrl, Qt::Key_Y)}, "ab\nc|d\nef", "ab\n|ef"},
        {"Ctrl+Shift+Y", ecDeleteEOL, {k(Ctrl | Shift, Qt::Key_Y)}, "a|bc\nd", "a|\nd"},
        {"Ctrl+Z", ecUndo, {k(Ctrl, Qt::Key_Z)}, "ab|", "ab|", "X"},
        {"Ctrl+Shift+Z", ecRedo, {k(Ctrl, Qt::Key_Z), k(Ctrl | Shift, Qt::Key_Z)}, "ab|", "abX|", "X"},
        {"Ctrl+Shift+N after column mode",
         ecNormalSelect,
         {k(Ctrl | Shift, Qt::Key_C), k(Ctrl | Shift, Qt::Key_N), k(Shift, Qt::Key_Down)},
         "a|b\ncd",
         "a^b\nc|d",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         Sci::SC_SEL_STREAM},
        {"Ctrl+Shift+C then moving",
         ecColumnSelect,
         {k(Ctrl | Shift, Qt::Key_C), k(Shift, Qt::Key_Down), k(Shift, Qt::Key_Right)},
         "|ab\ncd",
         "^ab\nc|d",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         Sci::SC_SEL_RECTANGLE},
        {"Ctrl+Shift+L then moving",
         ecLineSelect,
         {k(Ctrl | Shift, Qt::Key_L), k(Shift, Qt::Key_Down)},
         "a|b\ncd\nef",
         "",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         Sci::SC_SEL_LINES},
        {"Ctrl+Shift+B on an opening bracket", ecMatchBracket, {k(Ctrl | Shift, Qt::Key_B)}, "x|(a[1])", "x(a[1]|)"},
        {"Ctrl+Shift+B behind a closing bracket", ecMatchBracket, {k(Ctrl | Shift, Qt::Key_B)}, "x(a[1])|", "x|(a[1])"},
    };
    // Relies on the ten marker commands following ecGotoMarker0 without a gap, in digit order, as
    // Qt's digit keys do.
    for (int n = 0; n <= 9; ++n) {
        const auto digit = static_cast<Qt::Key>(Qt::Key_0 + n);
        // The marker is set at "a|b", Down goes to "c|d" and End to "cd|", then Ctrl+digit has to
        // come back to "a|b". End matters: it changes the column from 1 to 2, so a jump that kept
        // the current column would end at "ab|" and fail.
        cases.push_back({"Ctrl+Shift+" + std::to_string(n) + " then Ctrl+" + std::to_string(n),
                         static_cast<EditorCommand>(ecGotoMarker0 + n),
                         {k(Ctrl | Shift, digit), k(None, Qt::Key_Down), k(None, Qt::Key_End), k(Ctrl, digit)},
                         "x\na|b\ncd",
                         "x\na|b\ncd"});
    }
    return cases;
}

// GoogleTest builds a new fixture for each test, so overwrite mode, selection mode, markers and
// undo history start fresh with the new editor.
class KeyMapTest : public ::testing::Test {
protected:
    KeyMapTest()
    {
        // The size decides how many lines fit on the screen, which the paging and scrolling tests
        // depend on.
        editor.resize(400, 300);
        editor.show();
        // The clipboard outlives the fixture. Several cases expect "ab" on it, so text left by an
        // earlier copy could pass for the result of a command that did nothing.
        QApplication::clipboard()->clear();
    }
    void press(QKeyCombination key) { QTest::keyClick(&editor, key.key(), key.keyboardModifiers()); }

    PhpEditor editor;
};

class KeyBinding : public KeyMapTest, public ::testing::WithParamInterface<KeyCase> {};

// Checks the table entry and the behaviour separately. A missing binding is reported by EXPECT, so
// the keys are still pressed and the outcome is still compared.
TEST_P(KeyBinding, RunsItsCommand)
{
    const KeyCase &c = GetParam();
    bool bound = false;
    for (const QKeyCombination &key : c.keys) {
        // Cases list keys as they are pressed, such as Enter with the keypad modifier or Backtab
        // with Shift. They have to pass through normalizedKey() before they can be compared with
        // the stored combinations.
        const QKeyCombination pressed = normalizedKey(key.key(), key.keyboardModifiers());
        for (const KeyStroke &stroke : defaultKeyStrokes())
            bound = bound || (stroke.key == pressed && stroke.command == c.command);
    }
    EXPECT_TRUE(bound) << "the key map binds the key to " << editorCommandName(c.command).toStdString();

    // The order counts: the text has to be in place before anything is typed, and the typing has
    // to come before the keys so that undo finds an edit.
    setState(editor, c.before);
    if (c.clipboardBefore)
        QApplication::clipboard()->setText(QString::fromLatin1(c.clipboardBefore));
    if (c.typedBefore)
        QTest::keyClicks(&editor, QString::fromLatin1(c.typedBefore));
    for (const QKeyCombination &key : c.keys)
        press(key);
    if (c.typedAfter)
        QTest::keyClicks(&editor, QString::fromLatin1(c.typedAfter));

    if (!c.after.isEmpty()) {
        EXPECT_EQ(state(editor), c.after);
    }
    if (c.clipboardAfter) {
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboardAfter));
    }
    if (c.selectionMode >= 0) {
        EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETSELECTIONMODE), c.selectionMode);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. The index provides the uniqueness, since replacing signs by '_' can make two names
// equal. "Shift+Up" at index 1 becomes n1_Shift_Up.
INSTANTIATE_TEST_SUITE_P(KeyMap, KeyBinding, ::testing::ValuesIn(keyCases()),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             // Appended rather than "n" + std::to_string(...): GCC 12 at -O3
                             // warns falsely of an overlapping copy in that operator+.
                             std::string name = "n";
                             name += std::to_string(info.index) + "_";
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(KeyMapTable, HoldsTheBindingsInTheirStoredOrderEachKeyOnce)
{
    const auto &map = defaultKeyStrokes();
    // An ASSERT, because the indexing below would read past the end of a shorter table. Adding or
    // removing a binding means changing this number.
    ASSERT_EQ(map.size(), 82u);
    EXPECT_EQ(map.front().command, ecUp);
    EXPECT_EQ(map.front().key, k(None, Qt::Key_Up));
    // Two samples from the middle: a binding inserted or moved ahead of them shifts the indexes
    // and fails here even if the first and last entries still fit.
    EXPECT_EQ(map[35].command, ecDeleteLastChar);
    EXPECT_EQ(map[36].key, k(Shift, Qt::Key_Backspace));
    EXPECT_EQ(map.back().command, ecMatchBracket);
    EXPECT_EQ(map.back().key, k(Ctrl | Shift, Qt::Key_B));
    // toCombined() packs modifiers and key into one int, so the same key with other modifiers
    // counts as a different entry.
    QSet<int> keys;
    for (const KeyStroke &stroke : map) {
        EXPECT_FALSE(keys.contains(stroke.key.toCombined())) << editorCommandName(stroke.command).toStdString();
        keys.insert(stroke.key.toCombined());
    }
}

TEST(KeyMapTable, EveryBindingIsPressedInTheTableOfCases)
{
    // Compares keys only; whether a key runs the right command is left to the parameterized test.
    // Both sides use the normalized form, otherwise keypad Enter and its like would look
    // unpressed.
    QSet<int> pressed;
    for (const KeyCase &c : keyCases())
        for (const QKeyCombination &key : c.keys)
            pressed.insert(normalizedKey(key.key(), key.keyboardModifiers()).toCombined());
    for (const KeyStroke &stroke : defaultKeyStrokes())
        EXPECT_TRUE(pressed.contains(stroke.key.toCombined())) << editorCommandName(stroke.command).toStdString();
}

TEST_F(KeyMapTest, LineSelectionModeSelectsWholeLines)
{
    setState(editor, "a|b\ncd\nef");
    press(k(Ctrl | Shift, Qt::Key_L));
    press(k(None, Qt::Key_Down));
    // The raw bytes have \r\n between the lines, where the state notation writes \n.
    EXPECT_EQ(editor.selectedBytes(), "ab\r\ncd") << "both lines from their first column";
}

TEST_F(KeyMapTest, ScrollingMovesTheViewNotTheCaret)
{
    // Far more lines than the window shows, so there is room to scroll.
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line\n";
    editor.setTextBytes(text);
    editor.SendScintilla(Sci::SCI_GOTOLINE, 5ul);
    press(k(Ctrl, Qt::Key_Down));
    press(k(Ctrl, Qt::Key_Down));
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 2);
    press(k(Ctrl, Qt::Key_Up));
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 1);
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, editor.SendScintilla(Sci::SCI_GETCURRENTPOS)), 5);
}

TEST_F(KeyMapTest, PageTopAndBottomStayOnTheScreenAndInTheColumn)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line\n";
    editor.setTextBytes(text);
    editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 50ul);
    const long onScreen = editor.SendScintilla(Sci::SCI_LINESONSCREEN);
    ASSERT_GT(onScreen, 3);
    editor.SendScintilla(Sci::SCI_SETEMPTYSELECTION, editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, 52ul) + 2);
    // Yields a pair of longs; the expected pairs use 2L and 50L because std::pair compares equal
    // types.
    auto caretLineAndColumn = [&] {
        const long pos = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
        return std::pair(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)),
                         editor.SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos)));
    };
    press(k(Ctrl, Qt::Key_PageDown));
    // The last line wholly in view: with 15 lines on screen, 50 + 15 - 1 = 64.
    EXPECT_EQ(caretLineAndColumn(), std::pair(50 + onScreen - 1, 2L));
    press(k(Ctrl, Qt::Key_PageUp));
    EXPECT_EQ(caretLineAndColumn(), std::pair(50L, 2L));
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 50);
}

TEST_F(KeyMapTest, MarkersFollowTheShiftedDigitRowAndToggle)
{
    setState(editor, "x\na|b\ncd");
    // With Shift held, the digit key can arrive as the character it types. It must set the same
    // marker that Ctrl+3 goes to and that Ctrl+Shift+3 removes below.
    press(k(Ctrl | Shift, static_cast<Qt::Key>('#'))); // Shift+3 on the US layout
    press(k(None, Qt::Key_Down));
    press(k(Ctrl, Qt::Key_3));
    EXPECT_EQ(state(editor), "x\na|b\ncd");
    press(k(Ctrl | Shift, Qt::Key_3)); // on the marked line: takes the marker off
    press(k(None, Qt::Key_Down));
    // With the marker gone the jump has no target, so the caret stays where Down put it, at "c|d".
    press(k(Ctrl, Qt::Key_3));
    EXPECT_EQ(state(editor), "x\nab\nc|d");
}

TEST_F(KeyMapTest, CombinationsOutsideTheMapTypeNothing)
{
    setState(editor, "a|b");
    press(k(Ctrl, Qt::Key_Q));
    press(k(Alt, Qt::Key_W));
    press(k(Ctrl, Qt::Key_D)); // Scintilla's own binding (duplicate line) is gone
    // Ordinary typing has to survive the refusal of unbound combinations: z and é are inserted,
    // and nothing from the three presses above.
    QTest::keyClicks(&editor, QStringLiteral("z"));
    // Key code 0 with only a text, so the character has to be taken from the text. The expected
    // state holds it as two UTF-8 bytes.
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(&editor, &accented);
    EXPECT_EQ(state(editor), "az\xc3\xa9|b");
}

TEST_F(KeyMapTest, ACyrillicLayoutFindsTheBindingByTheKeysPosition)
{
    // Built by hand because QTest::keyClick() takes no native scan code. The 31 is that code and
    // the only trace of the physical key, as key() holds the Cyrillic letter. Found as
    // Ctrl+Shift+I, it indents the line by two spaces.
    setState(editor, "a|b");
    // Ctrl+Shift with the key that carries I on the US layout and Ш on the Russian one.
    QKeyEvent sha(QEvent::KeyPress, 0x0428, Ctrl | Shift, 31, 0, 0); // key() is the letter: no Qt::Key name
    QApplication::sendEvent(&editor, &sha);
    EXPECT_EQ(state(editor), "  a|b");
}

TEST_F(KeyMapTest, AReleasedKeyStaysReleasedInACyrillicLayout)
{
    // The release names the Latin key, while the event below carries a Cyrillic letter and a scan
    // code. The release therefore has to hold after the key is found by position too; otherwise
    // line "cd" would be deleted.
    editor.releaseKeys({QKeySequence(QStringLiteral("Ctrl+Y"))});
    setState(editor, "ab\nc|d");
    QKeyEvent yeru(QEvent::KeyPress, 0x041D, Ctrl, 29, 0, 0); // the Y key carries Н
    QApplication::sendEvent(&editor, &yeru);
    EXPECT_EQ(state(editor), "ab\nc|d");
    // Key events start out accepted, so the editor has to ignore this one explicitly to leave it
    // to others.
    EXPECT_FALSE(yeru.isAccepted());
}

// A window with the editor and an action standing in for a menu item.
class MenuKeysTest : public ::testing::Test {
protected:
    MenuKeysTest()
    {
        // The layout makes the window the editor's parent, so the window deletes it and the
        // fixture does not.
        auto *layout = new QVBoxLayout(&window);
        editor = new PhpEditor;
        layout->addWidget(editor);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Window shortcuts fire only in the active window, so the tests wait for activation. It is
        // an EXPECT because ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        editor->setFocus();
    }

    // The shortcut works only once the action is added to a widget; making the window its parent
    // merely settles who deletes it.
    QAction *menuItem(const QKeySequence &key)
    {
        auto *action = new QAction(&window);
        action->setShortcut(key);
        window.addAction(action);
        return action;
    }

    QWidget window;
    PhpEditor *editor = nullptr;
};

TEST_F(MenuKeysTest, AMenuKeyRunsTheMenuItemAndNotTheBinding)
{
    QAction *redo = menuItem(QKeySequence(QStringLiteral("Ctrl+Y")));
    QAction *del = menuItem(QKeySequence(QStringLiteral("Del")));
    QAction *exit = menuItem(QKeySequence(QStringLiteral("Esc")));
    QSignalSpy redos(redo, &QAction::triggered), deletes(del, &QAction::triggered), exits(exit, &QAction::triggered);
    // Ctrl+Y and Del have bindings of their own in the editor, delete line and delete character.
    // Without the release those would take the keys before the actions.
    editor->releaseKeys({redo->shortcut(), del->shortcut(), exit->shortcut()});
    setState(*editor, "ab\nc|d");

    QTest::keyClick(editor, Qt::Key_Y, Ctrl);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Escape);

    EXPECT_EQ(redos.count(), 1);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(state(*editor), "ab\nc|d") << "neither the line nor the character went";
}

TEST_F(MenuKeysTest, KeysTheMenuDoesNotUseStayWithTheEditor)
{
    QAction *redo = menuItem(QKeySequence(QStringLiteral("Ctrl+Y")));
    QAction *redoToo = menuItem(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // Watches the action whose key was not released; the first action only supplies the key that
    // is handed over.
    QSignalSpy redos(redoToo, &QAction::triggered);
    editor->releaseKeys({redo->shortcut()});
    setState(*editor, "^ab|\ncd");

    QTest::keyClick(editor, Qt::Key_Delete, Shift);
    EXPECT_EQ(state(*editor), "|\ncd") << "Shift+Del cuts";
    // A shortcut elsewhere in the window does not take a key the editor binds.
    QTest::keyClick(editor, Qt::Key_Z, Ctrl);
    // The undo brings "ab" back and this redo removes it again, which is why the final state
    // equals the one after the cut. Had the action taken the key, its count would be 1 and the
    // text would still hold "ab".
    QTest::keyClick(editor, Qt::Key_Z, Ctrl | Shift);
    EXPECT_EQ(redos.count(), 0);
    EXPECT_EQ(state(*editor), "|\ncd");
}

} // namespace

// QScintilla's accessible interface counts characters from the start of the text at
// every caret move; while no assistive technology runs, the editor offers a plain one.
TEST(EditorAccessibility, WithoutAssistiveTechnologyTheEditorOffersAPlainInterface)
{
    // The plain interface is promised only while no assistive technology is active, so the rest
    // would prove nothing otherwise.
    ASSERT_FALSE(QAccessible::isActive());
    zelto::PhpEditor editor;
    // QAccessible keeps the interface it returns, so the test does not delete it.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&editor);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->object(), &editor);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_EQ(face->textInterface(), nullptr) << "QScintilla's own interface, with its text offsets";

    // Other QScintilla editors keep QScintilla's interface.
    QsciScintilla other;
    // The replacement must pick out this editor class alone; a bare QsciScintilla still has to
    // offer its text interface.
    QAccessibleInterface *otherFace = QAccessible::queryAccessibleInterface(&other);
    ASSERT_NE(otherFace, nullptr);
    EXPECT_NE(otherFace->textInterface(), nullptr);
}

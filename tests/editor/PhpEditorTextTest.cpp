// The editor's text as bytes and the operations the commands rely on: whole text,
// line list, selection, undo and redo, clipboard.

#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace zelto;

using namespace editortest;
using Sci = QsciScintillaBase;

namespace {

// Exercises the editor as a store of bytes: text goes in with any kind of line break, comes back
// with CR LF after each line, and is changed through selection, undo, clipboard and command calls.
// The WholeText rows feed the round trip with the bytes written, the bytes expected back and the
// line list. The other tests mostly set and compare a whole state in one string, where | is the
// caret, ^ the other end of the selection and a bare LF a line break. setTextBytes and setState
// leave nothing to undo, so the undo checks count only the steps made after them.
struct WholeText {
    const char *name;
    QByteArray written;
    QByteArray read;
    QByteArrayList lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WholeText. It makes a failing case show its name instead of raw bytes.
void PrintTo(const WholeText &t, std::ostream *os)
{
    *os << t.name;
}

class WholeTextRoundTrip : public ::testing::TestWithParam<WholeText> {
protected:
    PhpEditor editor;
};

TEST_P(WholeTextRoundTrip, ReadsEveryLineFollowedByCrLf)
{
    editor.setTextBytes(GetParam().written);
    EXPECT_EQ(editor.textBytes(), GetParam().read);
    // Stops the test when the counts differ, because the loop indexes the expected list by the
    // editor's own line count.
    ASSERT_EQ(editor.lineCount(), GetParam().lines.size());
    for (int i = 0; i < editor.lineCount(); ++i)
        EXPECT_EQ(editor.lineBytes(i), GetParam().lines[i]) << "line " << i;
}

// A final break ends its line and opens no further one, so "a\nb\n" and "a\r\nb" both read as two
// lines. The rows with a zero byte give their lengths, 6 in and 8 out, because a QByteArray made
// from a bare literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeTextRoundTrip,
    ::testing::Values(WholeText{"no final break", "a\r\nb", "a\r\nb\r\n", {"a", "b"}},
                      WholeText{"LF breaks", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
                      WholeText{"CR breaks and an empty line", "a\rb\r\r", "a\r\nb\r\n\r\n", {"a", "b", ""}},
                      WholeText{"mixed breaks", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}},
                      WholeText{"empty", "", "", {}}, WholeText{"one empty line", "\r\n", "\r\n", {""}},
                      WholeText{"an empty last line", "a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
                      WholeText{"a zero byte",
                                QByteArray("a\0b\r\n\0", 6),
                                QByteArray("a\0b\r\n\0\r\n", 8),
                                {QByteArray("a\0b", 3), QByteArray(1, '\0')}},
                      WholeText{"invalid UTF-8 and CP1251",
                                "\xff\xfe\xc3\r\n\xcf\xf0\xe8",
                                "\xff\xfe\xc3\r\n\xcf\xf0\xe8\r\n",
                                {"\xff\xfe\xc3", "\xcf\xf0\xe8"}},
                      WholeText{"the initial script",
                                PhpEditor::designText(),
                                PhpEditor::designText(),
                                {"$_GET[\"test1\"] = \"bye bye\";", "      echo $_GET[\"test1\"];", "      phpinfo();",
                                 "      $_GET[\"mor\"]=12;"}}));

class EditorTest : public ::testing::Test {
protected:
    PhpEditor editor;
};

TEST_F(EditorTest, WritingTheTextEmptiesUndoAndGoesToTheStart)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "line\r\n";
    editor.resize(200, 100);
    editor.setTextBytes(text);
    editor.SendScintilla(Sci::SCI_GOTOLINE, 250ul);
    // Typing, undoing and typing again shows that steps are recorded here, so the empty history
    // afterwards is the work of setTextBytes.
    editor.replaceSelectedBytes("typed");
    editor.undoStep();
    ASSERT_TRUE(editor.canRedo());
    editor.replaceSelectedBytes("again");
    ASSERT_TRUE(editor.canUndo());
    ASSERT_GT(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);

    editor.setTextBytes("new\r\ntext");

    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    EXPECT_EQ(state(editor), "|new\ntext");
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
}

TEST_F(EditorTest, WritingALineIsNotRecordedAndOlderStepsAreDropped)
{
    editor.setTextBytes("a\r\nb");
    editor.replaceSelectedBytes("X");
    ASSERT_TRUE(editor.canUndo());

    // The write bypasses the history, and the recorded steps hold positions in the text as it was
    // before, so they have to go with it.
    editor.setLineBytes(1, "Z");

    EXPECT_EQ(editor.textBytes(), "Xa\r\nZ\r\n");
    EXPECT_FALSE(editor.canUndo()) << "undoing X now would cut the wrong byte";
    editor.undoStep();
    EXPECT_EQ(editor.textBytes(), "Xa\r\nZ\r\n");
}

TEST_F(EditorTest, TheLineListRefusesAnIndexOutsideIt)
{
    editor.setTextBytes("a\r\nb");
    EXPECT_THROW(editor.lineBytes(2), zelto::Exception);
    EXPECT_THROW(editor.lineBytes(-1), zelto::Exception);
    // With two lines the valid indexes are 0 and 1. The count itself is already refused, and a
    // refused write leaves the text as it was.
    EXPECT_THROW(editor.setLineBytes(2, "c"), zelto::Exception);
    EXPECT_EQ(editor.textBytes(), "a\r\nb\r\n");
}

TEST_F(EditorTest, ReplacingTheTextAsOneStepKeepsTheOlderHistory)
{
    editor.setTextBytes("a\r\nb");
    editor.replaceSelectedBytes("X");

    editor.replaceTextAsOneStep("0   Xa\r\n1   b\r\n");
    EXPECT_EQ(state(editor), "0|   Xa\n1   b") << "the caret keeps its line and column";

    // The first undo takes back the whole replacement and the second the typed X, after which the
    // history is empty.
    editor.undoStep();
    EXPECT_EQ(editor.textBytes(), "Xa\r\nb\r\n");
    editor.undoStep();
    EXPECT_EQ(editor.textBytes(), "a\r\nb\r\n");
    EXPECT_FALSE(editor.canUndo());
    editor.redoStep();
    editor.redoStep();
    EXPECT_EQ(editor.textBytes(), "0   Xa\r\n1   b\r\n");
}

TEST_F(EditorTest, ReplacingTheSelectionIsOneUndoStep)
{
    setState(editor, "ab^cd|ef");
    // Deleting "cd" and inserting three bytes has to be grouped, since a single undo must bring
    // back "abcdef" and leave nothing more to undo.
    editor.replaceSelectedBytes(QByteArray("X\0Y", 3));
    EXPECT_EQ(state(editor), QByteArray("abX\0Y|ef", 8));
    editor.undoStep();
    EXPECT_EQ(documentBytes(editor), "abcdef");
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(EditorTest, WithoutASelectionTextGoesInAtTheCaret)
{
    setState(editor, "ab|cd");
    editor.replaceSelectedBytes("<?php ?>");
    EXPECT_EQ(state(editor), "ab<?php ?>|cd");
    // The caret ends up after the inserted text, so the second insertion goes on where the first
    // stopped.
    editor.replaceSelectedBytes("1\r\n2");
    EXPECT_EQ(state(editor), "ab<?php ?>1\n2|cd");
}

TEST_F(EditorTest, TheSelectedTextHasCrLfBreaks)
{
    setState(editor, "a^b\ncd|e");
    EXPECT_EQ(editor.selectedBytes(), "b\r\ncd");
    setState(editor, "ab|c");
    EXPECT_EQ(editor.selectedBytes(), "");
}

TEST_F(EditorTest, UndoAndRedoNeedAHistoryAndAWritableEditor)
{
    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    editor.replaceSelectedBytes("x");
    EXPECT_TRUE(editor.canUndo());
    // Read-only only hides the history: once the editor is writable again, the same step can be
    // undone.
    editor.setReadOnly(true);
    EXPECT_FALSE(editor.canUndo());
    editor.setReadOnly(false);
    editor.undoStep();
    EXPECT_TRUE(editor.canRedo());
    EXPECT_EQ(documentBytes(editor), "");
}

TEST_F(EditorTest, ClearingTheSelectionNeedsASelection)
{
    setState(editor, "a|bc");
    editor.deleteSelectedText();
    EXPECT_EQ(state(editor), "a|bc") << "the character at the caret stays";
    setState(editor, "a^b|c");
    editor.deleteSelectedText();
    EXPECT_EQ(state(editor), "a|c");
    editor.undoStep();
    EXPECT_EQ(documentBytes(editor), "abc");
}

TEST_F(EditorTest, SelectAllPutsTheCaretAtTheEnd)
{
    editor.setTextBytes("ab\r\ncd");
    editor.selectAllText();
    EXPECT_EQ(state(editor), "^ab\ncd|");
}

TEST_F(EditorTest, ShowsExactlyTheLinesItHoldsWithNoEmptyLineBelowTheLast)
{
    editor.setTextBytes("a\r\nb\r\n");
    // The break after the last line is not kept in the document, where Scintilla would count it as
    // a third line; textBytes adds it again when reading.
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETLINECOUNT), 2) << "lines on screen";
    EXPECT_EQ(documentBytes(editor), "a\nb");
    editor.executeCommand(ecEditorBottom);
    EXPECT_EQ(state(editor), "a\nb|") << "Ctrl+End lands at the end of the last line";
    EXPECT_EQ(editor.textBytes(), "a\r\nb\r\n") << "the whole text still ends every line with a break";

    editor.setTextBytes("");
    EXPECT_EQ(editor.lineCount(), 0);
    editor.replaceSelectedBytes("x");
    // Deleting the x leaves the document without bytes, yet the count stays at 1, not the 0 it was
    // before typing. The line count therefore cannot be worked out from the document's bytes
    // alone.
    editor.executeCommand(ecDeleteLastChar);
    EXPECT_EQ(editor.lineCount(), 1) << "typed into and emptied, the editor holds the caret's empty line";
    EXPECT_EQ(editor.textBytes(), "\r\n");
    // The inserted break opens a second, empty line. As each line is read with its own break, the
    // result ends in two.
    editor.replaceSelectedBytes("y\r\n");
    EXPECT_EQ(editor.lineCount(), 2) << "an inserted break starts a new line";
    EXPECT_EQ(editor.textBytes(), "y\r\n\r\n");
}

TEST_F(EditorTest, ARightClickShowsThePopupMenuAndLeavesTheCaret)
{
    QMenu templates;
    templates.addAction(QStringLiteral("<?php ?>"));
    QSignalSpy shown(&templates, &QMenu::aboutToShow);
    editor.setPopupMenu(&templates);
    editor.resize(300, 100);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    setState(editor, "ab|cd\nefgh");

    // The point lies away from the caret, so a caret that followed the click would no longer stand
    // after "ab".
    QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(150, 30));
    if (shown.isEmpty()) { // a platform that raises the menu event only on its own
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(150, 30),
                                    editor.viewport()->mapToGlobal(QPoint(150, 30)));
        QApplication::sendEvent(editor.viewport(), &menuEvent);
    }

    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(state(editor), "ab|cd\nefgh");
    // Closes the popup so that it does not stay open into the next test.
    templates.hide();
}

// The clipboard is shared by the whole process, so it is cleared before each test; otherwise one
// test could paste what another had copied.
class ClipboardTest : public EditorTest {
protected:
    void SetUp() override { QApplication::clipboard()->clear(); }
    QClipboard *clipboard() const { return QApplication::clipboard(); }
};

TEST_F(ClipboardTest, CopyAndPasteKeepBytesThatAreNotUtf8)
{
    // Seven bytes with the two signs, so five are copied. They are not valid UTF-8 and include a
    // zero, and would not survive being carried as plain text only.
    setState(editor, QByteArray("^\xcf\xf0\xff\0!|", 7));
    editor.copyToClipboard();
    ASSERT_NE(clipboard()->mimeData(), nullptr);
    EXPECT_TRUE(clipboard()->mimeData()->hasText());

    setState(editor, "<|>");
    ASSERT_TRUE(editor.canPaste());
    editor.pasteFromClipboard();
    EXPECT_EQ(state(editor), QByteArray("<\xcf\xf0\xff\0!|>", 8));
    editor.undoStep();
    EXPECT_EQ(documentBytes(editor), "<>");
}

TEST_F(ClipboardTest, PlainTextFromElsewherePastesAsUtf8)
{
    // Each Cyrillic letter becomes two bytes, the first one D0 BF, so the six letters before the
    // break paste as twelve bytes. The CR LF shows as a bare LF in the state string.
    clipboard()->setText(QStringLiteral("привет\r\nмир"));
    setState(editor, "a^b|c");
    ASSERT_TRUE(editor.canPaste());
    editor.pasteFromClipboard();
    EXPECT_EQ(state(editor), "a\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n\xd0\xbc\xd0\xb8\xd1\x80|c");
}

TEST_F(ClipboardTest, CutDeletesTheSelectionAsOneStep)
{
    setState(editor, "a^bc|d");
    editor.cutToClipboard();
    EXPECT_EQ(state(editor), "a|d");
    EXPECT_EQ(clipboard()->text(), QStringLiteral("bc"));
    editor.undoStep();
    EXPECT_EQ(documentBytes(editor), "abcd");
}

TEST_F(ClipboardTest, WithoutASelectionCopyAndCutDoNothing)
{
    // Something is put there first, so that a copy or cut that emptied the clipboard would be
    // noticed.
    clipboard()->setText(QStringLiteral("kept"));
    setState(editor, "ab|c");
    editor.copyToClipboard();
    editor.cutToClipboard();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(state(editor), "ab|c");
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(ClipboardTest, SelectAllAndCopyCarryNoBreakAfterTheLastLine)
{
    editor.setTextBytes("a\r\nb\r\n");
    editor.selectAllText();
    // selectAllText reaches only to the end of b, since the last break is added by textBytes and
    // is not there to select.
    EXPECT_EQ(editor.selectedBytes(), "a\r\nb");
    editor.copyToClipboard();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("a\nb")) << "one break between the lines, none after b";

    // Shift+Insert after Ctrl+End goes on at the end of the last line.
    editor.executeCommand(ecEditorBottom);
    clipboard()->setText(QStringLiteral("c"));
    editor.executeCommand(ecPaste);
    EXPECT_EQ(state(editor), "a\nbc|");
    EXPECT_EQ(editor.lineCount(), 2);
}

TEST_F(ClipboardTest, AnEmptyClipboardCannotBePasted)
{
    setState(editor, "ab|c");
    EXPECT_FALSE(editor.canPaste());
    // Called although canPaste said no: the call itself has to cope with an empty clipboard and
    // leave the text and caret alone.
    editor.pasteFromClipboard();
    EXPECT_EQ(state(editor), "ab|c");
}

} // namespace

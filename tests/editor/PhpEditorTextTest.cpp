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

struct WholeText {
    const char *name;
    QByteArray written;
    QByteArray read;
    QByteArrayList lines;
};

void PrintTo(const WholeText &t, std::ostream *os) { *os << t.name; }

class WholeTextRoundTrip : public ::testing::TestWithParam<WholeText> {
protected:
    PhpEditor editor;
};

TEST_P(WholeTextRoundTrip, ReadsEveryLineFollowedByCrLf)
{
    editor.setTextBytes(GetParam().written);
    EXPECT_EQ(editor.textBytes(), GetParam().read);
    ASSERT_EQ(editor.LineCount(), GetParam().lines.size());
    for (int i = 0; i < editor.LineCount(); ++i)
        EXPECT_EQ(editor.lineBytes(i), GetParam().lines[i]) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeTextRoundTrip,
    ::testing::Values(
        WholeText{"no final break", "a\r\nb", "a\r\nb\r\n", {"a", "b"}},
        WholeText{"LF breaks", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
        WholeText{"CR breaks and an empty line", "a\rb\r\r", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        WholeText{"mixed breaks", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}},
        WholeText{"empty", "", "", {}},
        WholeText{"one empty line", "\r\n", "\r\n", {""}},
        WholeText{"a zero byte", QByteArray("a\0b\r\n\0", 6), QByteArray("a\0b\r\n\0\r\n", 8), {QByteArray("a\0b", 3), QByteArray(1, '\0')}},
        WholeText{"invalid UTF-8 and CP1251", "\xff\xfe\xc3\r\n\xcf\xf0\xe8", "\xff\xfe\xc3\r\n\xcf\xf0\xe8\r\n", {"\xff\xfe\xc3", "\xcf\xf0\xe8"}},
        WholeText{"the initial script", PhpEditor::DesignText(), PhpEditor::DesignText(),
                  {"$_GET[\"test1\"] = \"bye bye\";", "      echo $_GET[\"test1\"];", "      phpinfo();", "      $_GET[\"mor\"]=12;"}}));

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
    editor.replaceSelectedBytes("typed");
    editor.undoStep();
    ASSERT_TRUE(editor.canRedo());
    editor.replaceSelectedBytes("again");
    ASSERT_TRUE(editor.canUndo());
    ASSERT_GT(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);

    editor.setTextBytes("new\r\ntext");

    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    EXPECT_EQ(State(editor), "|new\ntext\n");
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
}

TEST_F(EditorTest, WritingALineIsNotRecordedAndOlderStepsAreDropped)
{
    editor.setTextBytes("a\r\nb");
    editor.replaceSelectedBytes("X");
    ASSERT_TRUE(editor.canUndo());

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
    EXPECT_THROW(editor.setLineBytes(2, "c"), zelto::Exception);
    EXPECT_EQ(editor.textBytes(), "a\r\nb\r\n");
}

TEST_F(EditorTest, ReplacingTheTextAsOneStepKeepsTheOlderHistory)
{
    editor.setTextBytes("a\r\nb");
    editor.replaceSelectedBytes("X");

    editor.ReplaceTextAsOneStep("0   Xa\r\n1   b\r\n");
    EXPECT_EQ(State(editor), "0|   Xa\n1   b\n") << "the caret keeps its line and column";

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
    SetState(editor, "ab^cd|ef");
    editor.replaceSelectedBytes(QByteArray("X\0Y", 3));
    EXPECT_EQ(State(editor), QByteArray("abX\0Y|ef", 8));
    editor.undoStep();
    EXPECT_EQ(DocumentBytes(editor), "abcdef");
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(EditorTest, WithoutASelectionTextGoesInAtTheCaret)
{
    SetState(editor, "ab|cd");
    editor.replaceSelectedBytes("<?php ?>");
    EXPECT_EQ(State(editor), "ab<?php ?>|cd");
    editor.replaceSelectedBytes("1\r\n2");
    EXPECT_EQ(State(editor), "ab<?php ?>1\n2|cd");
}

TEST_F(EditorTest, TheSelectedTextHasCrLfBreaks)
{
    SetState(editor, "a^b\ncd|e");
    EXPECT_EQ(editor.selectedBytes(), "b\r\ncd");
    SetState(editor, "ab|c");
    EXPECT_EQ(editor.selectedBytes(), "");
}

TEST_F(EditorTest, UndoAndRedoNeedAHistoryAndAWritableEditor)
{
    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    editor.replaceSelectedBytes("x");
    EXPECT_TRUE(editor.canUndo());
    editor.setReadOnly(true);
    EXPECT_FALSE(editor.canUndo());
    editor.setReadOnly(false);
    editor.undoStep();
    EXPECT_TRUE(editor.canRedo());
    EXPECT_EQ(DocumentBytes(editor), "");
}

TEST_F(EditorTest, ClearingTheSelectionNeedsASelection)
{
    SetState(editor, "a|bc");
    editor.deleteSelectedText();
    EXPECT_EQ(State(editor), "a|bc") << "the character at the caret stays";
    SetState(editor, "a^b|c");
    editor.deleteSelectedText();
    EXPECT_EQ(State(editor), "a|c");
    editor.undoStep();
    EXPECT_EQ(DocumentBytes(editor), "abc");
}

TEST_F(EditorTest, SelectAllPutsTheCaretAtTheEnd)
{
    editor.setTextBytes("ab\r\ncd");
    editor.selectAllText();
    EXPECT_EQ(State(editor), "^ab\ncd\n|");
}

TEST_F(EditorTest, ARightClickShowsThePopupMenuAndLeavesTheCaret)
{
    QMenu templates;
    templates.addAction(QStringLiteral("<?php ?>"));
    QSignalSpy shown(&templates, &QMenu::aboutToShow);
    editor.SetPopupMenu(&templates);
    editor.resize(300, 100);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    SetState(editor, "ab|cd\nefgh");

    QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(150, 30));
    if (shown.isEmpty()) { // a platform that raises the menu event only on its own
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(150, 30), editor.viewport()->mapToGlobal(QPoint(150, 30)));
        QApplication::sendEvent(editor.viewport(), &menuEvent);
    }

    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(State(editor), "ab|cd\nefgh");
    templates.hide();
}

class ClipboardTest : public EditorTest {
protected:
    void SetUp() override { QApplication::clipboard()->clear(); }
    QClipboard *clipboard() const { return QApplication::clipboard(); }
};

TEST_F(ClipboardTest, CopyAndPasteKeepBytesThatAreNotUtf8)
{
    SetState(editor, QByteArray("^\xcf\xf0\xff\0!|", 7));
    editor.CopyToClipboard();
    ASSERT_NE(clipboard()->mimeData(), nullptr);
    EXPECT_TRUE(clipboard()->mimeData()->hasText());

    SetState(editor, "<|>");
    ASSERT_TRUE(editor.CanPaste());
    editor.PasteFromClipboard();
    EXPECT_EQ(State(editor), QByteArray("<\xcf\xf0\xff\0!|>", 8));
    editor.undoStep();
    EXPECT_EQ(DocumentBytes(editor), "<>");
}

TEST_F(ClipboardTest, PlainTextFromElsewherePastesAsUtf8)
{
    clipboard()->setText(QStringLiteral("привет\r\nмир"));
    SetState(editor, "a^b|c");
    ASSERT_TRUE(editor.CanPaste());
    editor.PasteFromClipboard();
    EXPECT_EQ(State(editor), "a\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n\xd0\xbc\xd0\xb8\xd1\x80|c");
}

TEST_F(ClipboardTest, CutDeletesTheSelectionAsOneStep)
{
    SetState(editor, "a^bc|d");
    editor.CutToClipboard();
    EXPECT_EQ(State(editor), "a|d");
    EXPECT_EQ(clipboard()->text(), QStringLiteral("bc"));
    editor.undoStep();
    EXPECT_EQ(DocumentBytes(editor), "abcd");
}

TEST_F(ClipboardTest, WithoutASelectionCopyAndCutDoNothing)
{
    clipboard()->setText(QStringLiteral("kept"));
    SetState(editor, "ab|c");
    editor.CopyToClipboard();
    editor.CutToClipboard();
    EXPECT_EQ(clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(State(editor), "ab|c");
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(ClipboardTest, AnEmptyClipboardCannotBePasted)
{
    SetState(editor, "ab|c");
    EXPECT_FALSE(editor.CanPaste());
    editor.PasteFromClipboard();
    EXPECT_EQ(State(editor), "ab|c");
}

} // namespace

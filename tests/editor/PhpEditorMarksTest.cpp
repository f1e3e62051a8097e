// The marks of a run's diagnostics: where they sit, what edits take them away, the
// tool tip of each, and moving the caret from mark to mark.

#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace zelto;
using namespace editortest;
using Sci = QsciScintillaBase;
using Kind = LineMarkKind;

namespace {

// Drives a PhpEditor through edits, key presses and mouse moves and checks its two sets of line
// marks: those of a run's diagnostics and those of a compile check. Tests load the text first and
// set marks after, because a new text takes both sets away. The two sets share a margin, a tool
// tip and the steps from mark to mark, but typing on a marked line takes a run's mark and leaves a
// compile mark. Lines count from 0, and the empty line after the last break of FiveLines holds no
// mark.
const QByteArray FiveLines = "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n";

// The marks as "line:kind" words, kind W or E, in line order.
std::string marks(const PhpEditor &editor)
{
    QStringList words;
    for (const LineMark &m : editor.lineMarks())
        words << QStringLiteral("%1:%2").arg(m.line).arg(m.kind == Kind::Error ? "E" : "W");
    return words.join(' ').toStdString();
}

int caretLine(const PhpEditor &editor)
{
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    return index == 0 ? line : -1 - line; // not at a line's start: negative
}

// Leaves unmarked lines above, between and below the two marks, so a test can tell a mark that
// moved from one that was lost.
void markOneThree(PhpEditor &editor)
{
    editor.setLineMarks({{1, Kind::Warning, "Warning: one"}, {3, Kind::Error, "Fatal error: three"}});
}

TEST(LineMarks, SitOnTheirLinesOneForEachLine)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    EXPECT_EQ(editor.marginWidth(1), 0) << "no margin before the first marks";
    editor.setLineMarks({{2, Kind::Warning, "Warning: a"},
                         {4, Kind::Warning, "Notice: b"},
                         {2, Kind::Error, "Fatal error: c"},
                         {5, Kind::Error, "beyond the text"},
                         {-1, Kind::Error, "before it"}});
    EXPECT_EQ(marks(editor), "2:E 4:E") << "a mark past the text is the last line's";
    EXPECT_EQ(editor.lineMarkToolTip(2).toStdString(), "Warning: a\nFatal error: c");
    EXPECT_EQ(editor.lineMarkToolTip(4).toStdString(), "Notice: b\nbeyond the text");
    EXPECT_EQ(editor.lineMarkToolTip(0).toStdString(), "");
    EXPECT_GT(editor.marginWidth(1), 0);
    EXPECT_EQ(editor.marginWidth(0), 5) << "the bookmark gutter stays as it is";

    editor.setLineMarks({{0, Kind::Warning, "x"}});
    EXPECT_EQ(marks(editor), "0:W") << "new marks replace the old ones";
    editor.setTextBytes("one line, no break");
    editor.setLineMarks({{7, Kind::Warning, "far past"}});
    EXPECT_EQ(marks(editor), "0:W");
    editor.clearLineMarks();
    EXPECT_EQ(marks(editor), "");
    EXPECT_EQ(editor.marginWidth(1), 0);
}

TEST(LineMarks, GoWhenTheirLineIsEditedAndFollowTheirLineOtherwise)
{
    struct Case {
        const char *name;
        std::function<void(PhpEditor &)> edit;
        const char *left; // the marks after it; marked before: 1:W 3:E
    };
    auto at = [](PhpEditor &e, int line, int index) { e.setCursorPosition(line, index); };
    const Case cases[] = {
        {"typing in a marked line",
         [&](PhpEditor &e) {
             at(e, 1, 2);
             QTest::keyClicks(&e, "x");
         },
         "3:E"},
        {"typing at its end",
         [&](PhpEditor &e) {
             // Index 5 is just behind the last letter of "three" and before its break, so the
             // insertion still belongs to the marked line.
             at(e, 3, 5);
             QTest::keyClicks(&e, "x");
         },
         "1:W"},
        {"typing elsewhere",
         [&](PhpEditor &e) {
             at(e, 2, 1);
             QTest::keyClicks(&e, "x");
         },
         "1:W 3:E"},
        {"a line break above",
         [&](PhpEditor &e) {
             // The break goes in at the end of an unmarked line, so both marks move down with
             // their text: 1 to 2 and 3 to 4.
             at(e, 0, 4);
             QTest::keyClick(&e, Qt::Key_Return);
         },
         "2:W 4:E"},
        {"a line break at its start",
         [&](PhpEditor &e) {
             // Here the break is typed in the marked line itself, so its mark goes, although its
             // text only moves down. The mark on 3 follows to 4.
             at(e, 1, 0);
             QTest::keyClick(&e, Qt::Key_Return);
         },
         "4:E"},
        {"a line deleted above",
         [](PhpEditor &e) {
             e.setCursorPosition(0, 1);
             e.executeCommand(ecDeleteLine);
         },
         "0:W 2:E"},
        {"the marked line deleted",
         [](PhpEditor &e) {
             e.setCursorPosition(1, 1);
             e.executeCommand(ecDeleteLine);
         },
         "2:E"},
        {"joined to the line above",
         [&](PhpEditor &e) {
             at(e, 0, 4);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "2:E"},
        {"whole lines deleted above",
         [](PhpEditor &e) {
             // The selection ends at index 0 of the marked line, so it touches that line without
             // changing its text. The mark must survive and move to 0; counting the selection's
             // last line as edited would lose it.
             e.setSelection(0, 0, 1, 0);
             e.deleteSelectedText();
         },
         "0:W 2:E"},
        {"the line below joined to it",
         [&](PhpEditor &e) {
             // The marked line's own break is removed, which counts as an edit of it even though
             // its letters stay.
             at(e, 1, 3);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "2:E"},
        {"a selection over two lines replaced",
         [](PhpEditor &e) {
             e.setSelection(2, 1, 3, 2);
             e.replaceSelectedBytes("y");
         },
         "1:W"},
        {"a whole line written", [](PhpEditor &e) { e.setLineBytes(3, "new"); }, "1:W"},
        {"lines numbered", [](PhpEditor &e) { e.replaceTextAsOneStep("0 zero\r\n1 one\r\n"); }, ""},
        {"the text replaced", [](PhpEditor &e) { e.setTextBytes(FiveLines); }, ""},
    };
    for (const Case &c : cases) {
        // A new editor for each case keeps the marks, caret and undo history of one edit out of
        // the next.
        PhpEditor editor;
        editor.setTextBytes(FiveLines);
        markOneThree(editor);
        c.edit(editor);
        EXPECT_EQ(marks(editor), c.left) << c.name;
    }
}

TEST(LineMarks, AnUndoneEditOnAMarkedLineTakesItsMark)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    // The typing comes before the marks, so the undo changes "onex" back to "one" on a line marked
    // since. An undo counts as an edit like typing does.
    editor.setCursorPosition(1, 3);
    QTest::keyClicks(&editor, "x");
    markOneThree(editor);
    editor.undoStep();
    EXPECT_EQ(editor.lineBytes(1), "one");
    EXPECT_EQ(marks(editor), "3:E");
}

TEST(LineMarks, TheMarginShowsEachMarksToolTip)
{
    PhpEditor editor;
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor)) << "hints are shown in the active window";
    editor.setTextBytes(FiveLines);
    markOneThree(editor);
    const int height = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0));
    QWidget *viewport = editor.viewport();
    const struct {
        int x, line;
        QString tip;
    } cases[] = {{8, 1, "Warning: one"}, {8, 3, "Fatal error: three"}, {8, 2, ""}, {100, 1, ""}, {8, 9, ""},
                 {8, 1, "Warning: one"}};
    for (const auto &c : cases) {
        // As the pointer moves there and rests.
        const QPoint point(c.x, c.line * height + height / 2);
        QTest::mouseMove(viewport, point);
        EXPECT_EQ(viewport->toolTip().toStdString(), c.tip.toStdString()) << c.x << " " << c.line;
        if (c.tip.isEmpty())
            continue;
        // Sent by hand, so the test need not wait for Qt's own delay before a hint.
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip.toStdString()) << "the application's hint shows it";
    }
    editor.setCursorPosition(1, 1);
    QTest::keyClicks(&editor, "x");
    EXPECT_EQ(viewport->toolTip().toStdString(), "") << "an edited mark's hint goes with it";
    // The hint belongs to the application, not to this editor, so it is taken down before another
    // test runs.
    QToolTip::hideText();
}

TEST(LineMarks, TheCaretGoesFromMarkToMark)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    EXPECT_FALSE(editor.goToNextLineMark()) << "no marks, nowhere to go";
    EXPECT_EQ(caretLine(editor), 0);
    markOneThree(editor);

    // From index 2 an unmoved caret would read as -1, so the 1 expected below proves both the line
    // and the move to its start.
    editor.setCursorPosition(0, 2);
    ASSERT_TRUE(editor.goToNextLineMark());
    EXPECT_EQ(caretLine(editor), 1) << "from the first line to the first mark, at its start";
    editor.goToNextLineMark();
    EXPECT_EQ(caretLine(editor), 3);
    editor.goToNextLineMark();
    EXPECT_EQ(caretLine(editor), 1) << "round from the last mark to the first";
    editor.goToPreviousLineMark();
    EXPECT_EQ(caretLine(editor), 3) << "and back round";
    editor.setCursorPosition(2, 1);
    editor.goToPreviousLineMark();
    EXPECT_EQ(caretLine(editor), 1);
}

TEST(LineMarks, GoingToALineScrollsItIntoViewAndTakesTheFocus)
{
    QWidget window;
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *editor = new PhpEditor(&window);
    editor->setGeometry(0, 0, 300, 80);
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    editor->setTextBytes(text);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus starts on the other widget, or hasFocus below could be true without goToLine
    // having done anything.
    other->setFocus();
    editor->goToLine(150);
    EXPECT_EQ(caretLine(*editor), 150);
    const long first = editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long shown = editor->SendScintilla(Sci::SCI_LINESONSCREEN);
    EXPECT_TRUE(first <= 150 && 150 < first + shown) << first << " " << shown;
    EXPECT_TRUE(editor->hasFocus());
    editor->goToLine(999);
    EXPECT_EQ(caretLine(*editor), 199) << "held to the text";
}

} // namespace

namespace {

std::string compileMarks(const PhpEditor &editor)
{
    QStringList words;
    for (const LineMark &m : editor.compileMarks())
        words << QStringLiteral("%1:%2").arg(m.line).arg(m.kind == Kind::Error ? "E" : "W");
    return words.join(' ').toStdString();
}

// The marker numbers on a line, as Scintilla's mask of them.
int markersOn(PhpEditor &editor, int line)
{
    // Bit n stands for marker n, so two lines have no marker in common when the AND of their masks
    // is 0.
    return static_cast<int>(editor.SendScintilla(Sci::SCI_MARKERGET, line));
}

// Whether the wavy line of the compile marks lies under position `at`.
bool underlined(PhpEditor &editor, int line, int column)
{
    // Scintilla positions count bytes, so adding a column is right for single-byte text such as
    // FiveLines.
    const long at = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line) + column;
    // Scintilla leaves the indicators below 8 to lexers. Searching 8 to 31 finds the editor's own
    // without knowing its number, but any other indicator set there would count as well.
    for (int indicator = 8; indicator < 32; ++indicator) {
        if (editor.SendScintilla(Sci::SCI_INDICATORVALUEAT, indicator, at) != 0)
            return true;
    }
    return false;
}

} // namespace

TEST(CompileMarks, SitBesideARunsMarksInALookOfTheirOwn)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    markOneThree(editor);
    editor.setCompileMarks({{2, Kind::Error, "Parse error: syntax error"}, {9, Kind::Error, "past the end"}});
    EXPECT_EQ(compileMarks(editor), "2:E 4:E") << "the line after the last is the last one's";
    EXPECT_EQ(marks(editor), "1:W 3:E") << "a run's marks stay";
    EXPECT_NE(markersOn(editor, 2), 0);
    EXPECT_EQ(markersOn(editor, 2) & (markersOn(editor, 1) | markersOn(editor, 3)), 0)
        << "a compile mark's marker is none of a run's";
    EXPECT_TRUE(underlined(editor, 2, 1)) << "a wavy line under the line's text";
    EXPECT_FALSE(underlined(editor, 1, 1));
    EXPECT_GT(editor.marginWidth(1), 0);

    // A run's marks replaced keep the compile marks, and the other way round.
    editor.clearLineMarks();
    EXPECT_EQ(compileMarks(editor), "2:E 4:E");
    EXPECT_GT(editor.marginWidth(1), 0) << "the margin stays for the compile marks";
    // An empty list clears the compile marks. The run's marks are already gone, so the margin has
    // nothing left to show and closes.
    editor.setCompileMarks({});
    EXPECT_EQ(compileMarks(editor), "");
    EXPECT_FALSE(underlined(editor, 2, 1)) << "the wavy line goes with its mark";
    EXPECT_EQ(editor.marginWidth(1), 0);
}

TEST(CompileMarks, FollowTheirLineUntilTheNextCheckAndGoWithTheText)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    editor.setCompileMarks({{3, Kind::Error, "Parse error: three"}});
    editor.setCursorPosition(0, 0);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(compileMarks(editor), "4:E") << "a line inserted above moves it";
    // The same typing would take a run's mark away.
    editor.setCursorPosition(4, 1);
    QTest::keyClicks(&editor, "x");
    EXPECT_EQ(compileMarks(editor), "4:E") << "typing on its line leaves it to the next check";
    editor.setTextBytes(FiveLines);
    EXPECT_EQ(compileMarks(editor), "") << "a new text has none";
}

TEST(CompileMarks, AreFoundByTheKeysOfTheMarksAndShowTheirHint)
{
    PhpEditor editor;
    editor.setTextBytes(FiveLines);
    editor.setLineMarks({{1, Kind::Warning, "Warning: one"}});
    editor.setCompileMarks({{3, Kind::Error, "Parse error: three"}, {1, Kind::Warning, "Deprecated: one"}});
    editor.setCursorPosition(0, 2);
    ASSERT_TRUE(editor.goToNextLineMark());
    EXPECT_EQ(caretLine(editor), 1);
    editor.goToNextLineMark();
    EXPECT_EQ(caretLine(editor), 3) << "a compile mark is found as a run's is";
    editor.goToNextLineMark();
    EXPECT_EQ(caretLine(editor), 1);
    editor.goToPreviousLineMark();
    EXPECT_EQ(caretLine(editor), 3);
    EXPECT_EQ(editor.lineMarkToolTip(3).toStdString(), "Parse error: three");
    EXPECT_EQ(editor.lineMarkToolTip(1).toStdString(), "Warning: one\nDeprecated: one");

    editor.setLineMarks({});
    editor.setCompileMarks({{2, Kind::Error, "Parse error: two"}});
    editor.setCursorPosition(0, 0);
    ASSERT_TRUE(editor.goToNextLineMark()) << "compile marks alone are found too";
    EXPECT_EQ(caretLine(editor), 2);
}

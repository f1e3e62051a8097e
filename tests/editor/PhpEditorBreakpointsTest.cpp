// The breakpoints in their margin and the paused line: where they sit, how edits move
// them, what clicks, the key and the condition box do, and what they leave alone.

#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

using namespace zelto;
using namespace editortest;
using Sci = QsciScintillaBase;

namespace {

const QByteArray FiveLines = "zero\r\none\r\ntwo\r\nthree\r\nfour\r\n";

// The breakpoints as "line" words ("line?condition" with one), in line order.
std::string breakpointWords(const PhpEditor &editor)
{
    QStringList words;
    for (const LineBreakpoint &b : editor.breakpoints())
        words << (b.condition.isEmpty() ? QString::number(b.line)
                                        : QStringLiteral("%1?%2").arg(b.line).arg(b.condition));
    return words.join(' ').toStdString();
}

// The Scintilla markers on line (from 0), as a bit set.
long markersOn(const PhpEditor &editor, int line)
{
    return editor.SendScintilla(Sci::SCI_MARKERGET, line);
}

int lineHeight(const PhpEditor &editor)
{
    return static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0));
}

// The middle of the breakpoint margin beside line (from 0), in the viewport.
QPoint breakpointMarginPoint(const PhpEditor &editor, int line)
{
    const int left = editor.marginWidth(0) + editor.marginWidth(1);
    return {left + editor.marginWidth(2) / 2, line * lineHeight(editor) + lineHeight(editor) / 2};
}

// Answers the next modal box: checks it is the condition box, then types text and
// presses OK (text set) or Cancel (nullopt). What it saw goes to `seen`.
struct ConditionBoxAnswer {
    QString title;
    QString shownText;
    bool opened = false;
};
void answerConditionBox(ConditionBoxAnswer &seen, std::optional<QString> text, int triesLeft = 200)
{
    // The box opens once the click is done: look again until it is there.
    QTimer::singleShot(10, [&seen, text, triesLeft] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box) {
            if (triesLeft > 0)
                answerConditionBox(seen, text, triesLeft - 1);
            return;
        }
        seen.opened = true;
        seen.title = box->windowTitle();
        seen.shownText = box->textValue();
        if (text) {
            box->setTextValue(*text);
            box->accept();
        } else {
            box->reject();
        }
    });
}

class Breakpoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(400, 300);
        editor.setTextBytes(FiveLines);
    }
    void showActive()
    {
        editor.show();
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    }
    PhpEditor editor;
};

TEST_F(Breakpoints, ToggleOnTheirLinesAndTellEachChange)
{
    QSignalSpy changed(&editor, &PhpEditor::breakpointsChanged);
    editor.toggleBreakpoint(4);
    editor.toggleBreakpoint(2);
    EXPECT_EQ(breakpointWords(editor), "2 4") << "by line, counted from 1";
    EXPECT_EQ(changed.count(), 2);
    editor.toggleBreakpoint(4);
    EXPECT_EQ(breakpointWords(editor), "2");
    editor.toggleBreakpoint(0);
    editor.toggleBreakpoint(6);
    editor.toggleBreakpoint(-3);
    EXPECT_EQ(breakpointWords(editor), "2") << "outside the text: nothing";
    EXPECT_EQ(changed.count(), 3) << "nothing changed, nothing told";
    EXPECT_EQ(markersOn(editor, 1) & 0x3FF, 0) << "no bookmark is set";
}

TEST_F(Breakpoints, SetReplacesThemAllOnePerLine)
{
    editor.toggleBreakpoint(1);
    QSignalSpy changed(&editor, &PhpEditor::breakpointsChanged);
    editor.setBreakpoints({{3, "$i > 2"}, {5, ""}, {3, "  $i == 7 "}, {9, "far"}, {0, "before"}});
    EXPECT_EQ(breakpointWords(editor), "3?$i == 7 5") << "the last for a line wins, its condition trimmed";
    EXPECT_EQ(changed.count(), 1);
    editor.setBreakpoints({{5, ""}, {3, "$i == 7"}});
    EXPECT_EQ(changed.count(), 1) << "the same breakpoints: nothing told";
    editor.clearBreakpoints();
    EXPECT_EQ(breakpointWords(editor), "");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Breakpoints, MoveWithTheirLinesThroughEdits)
{
    struct Case {
        const char *name;
        std::function<void(PhpEditor &)> edit;
        const char *left; // the breakpoints after it; set before: on lines 2 and 4
    };
    auto at = [](PhpEditor &e, int line, int index) { e.setCursorPosition(line, index); };
    const Case cases[] = {
        {"typing in the line",
         [&](PhpEditor &e) {
             at(e, 1, 2);
             QTest::keyClicks(&e, "xyz");
         },
         "2 4"},
        {"a line break above",
         [&](PhpEditor &e) {
             at(e, 0, 4);
             QTest::keyClick(&e, Qt::Key_Return);
         },
         "3 5"},
        {"a line break at its start: the line goes down with its text",
         [&](PhpEditor &e) {
             at(e, 1, 0);
             QTest::keyClick(&e, Qt::Key_Return);
         },
         "3 5"},
        {"the line split: the breakpoint stays with its first part",
         [&](PhpEditor &e) {
             at(e, 1, 1);
             QTest::keyClick(&e, Qt::Key_Return);
         },
         "2 5"},
        {"a line deleted above",
         [&](PhpEditor &e) {
             at(e, 0, 1);
             e.executeCommand(ecDeleteLine);
         },
         "1 3"},
        {"the breakpoint's line deleted",
         [&](PhpEditor &e) {
             at(e, 1, 1);
             e.executeCommand(ecDeleteLine);
         },
         "3"},
        {"whole lines above selected and deleted",
         [](PhpEditor &e) {
             e.setSelection(0, 0, 1, 0);
             e.deleteSelectedText();
         },
         "1 3"},
        {"the breakpoint's whole line selected and deleted",
         [](PhpEditor &e) {
             e.setSelection(1, 0, 2, 0);
             e.deleteSelectedText();
         },
         "3"},
        {"joined to the line above by Backspace",
         [&](PhpEditor &e) {
             at(e, 1, 0);
             QTest::keyClick(&e, Qt::Key_Backspace);
         },
         "1 3"},
        {"the line below joined to it",
         [&](PhpEditor &e) {
             at(e, 1, 3);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "2 3"},
        {"both breakpoint lines joined into one: one breakpoint",
         [](PhpEditor &e) {
             e.setSelection(1, 1, 3, 1);
             e.replaceSelectedBytes("y");
         },
         "2"},
        {"the text of the line written", [](PhpEditor &e) { e.setLineBytes(3, "new"); }, "2 4"},
        {"lines numbered in place",
         [](PhpEditor &e) { e.replaceTextAsOneStep("0 zero\r\n1 one\r\n2 two\r\n3 three\r\n4 four\r\n"); }, "2 4"},
        {"the text rewritten shorter", [](PhpEditor &e) { e.replaceTextAsOneStep("a\r\nb\r\nc\r\n"); }, "2"},
        {"the text replaced", [](PhpEditor &e) { e.setTextBytes("a\r\nb\r\nc\r\nd\r\n"); }, "2 4"},
        {"the text replaced by two lines", [](PhpEditor &e) { e.setTextBytes("a\r\nb\r\n"); }, "2"},
        {"the diagnostics' marks set and cleared",
         [](PhpEditor &e) {
             e.setLineMarks({{1, LineMarkKind::Error, "Fatal error"}});
             e.clearLineMarks();
         },
         "2 4"},
    };
    for (const Case &c : cases) {
        PhpEditor edited;
        edited.setTextBytes(FiveLines);
        edited.setBreakpoints({{2, ""}, {4, ""}});
        c.edit(edited);
        EXPECT_EQ(breakpointWords(edited), c.left) << c.name;
    }
}

TEST_F(Breakpoints, TheLastLineGoesOnlyWithTheBreakBeforeIt)
{
    editor.setBreakpoints({{5, ""}});
    editor.setSelection(4, 0, 4, 4);
    editor.deleteSelectedText();
    EXPECT_EQ(breakpointWords(editor), "5") << "its text gone, the (now empty) line is still there";
    editor.setSelection(3, 5, 4, 0);
    editor.deleteSelectedText();
    EXPECT_EQ(breakpointWords(editor), "") << "the line itself gone";
}

TEST_F(Breakpoints, ATakenLineIsToldOnceTheEditIsDone)
{
    editor.setBreakpoints({{2, ""}, {4, "$x"}});
    std::vector<std::string> seen;
    QObject::connect(&editor, &PhpEditor::breakpointsChanged, &editor,
                     [&] { seen.push_back(breakpointWords(editor)); });
    editor.setCursorPosition(1, 0);
    editor.executeCommand(ecDeleteLine);
    EXPECT_TRUE(seen.empty()) << "not in the middle of the edit";
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "3?$x") << "the listener reads the lines after the edit";
}

TEST_F(Breakpoints, AConditionShowsAnotherMarkAndItsHint)
{
    editor.setBreakpointCondition(3, "  $i == 2 ");
    editor.toggleBreakpoint(4);
    EXPECT_EQ(breakpointWords(editor), "3?$i == 2 4") << "a condition on a line without breakpoint sets one";
    const long conditional = markersOn(editor, 2);
    const long plain = markersOn(editor, 3);
    EXPECT_NE(conditional, 0);
    EXPECT_NE(plain, 0);
    EXPECT_NE(conditional, plain) << "the two kinds show different marks";
    editor.setLineMarks({{3, LineMarkKind::Error, "Fatal error"}});
    const long withError = markersOn(editor, 3);
    EXPECT_EQ(withError & plain, plain) << "the breakpoint stays beside the error mark";
    EXPECT_NE(withError & ~plain, 0) << "the error mark is a marker of its own";
    EXPECT_EQ(withError & ~plain & conditional, 0);

    QSignalSpy changed(&editor, &PhpEditor::breakpointsChanged);
    editor.setBreakpointCondition(3, "$i == 2");
    EXPECT_EQ(changed.count(), 0) << "the same condition: nothing changed";
    editor.setBreakpointCondition(3, "");
    EXPECT_EQ(breakpointWords(editor), "3 4") << "an empty condition: always";
    EXPECT_EQ(markersOn(editor, 2), plain);
    EXPECT_EQ(changed.count(), 1);
    editor.setBreakpointCondition(9, "$far");
    EXPECT_EQ(breakpointWords(editor), "3 4") << "outside the text: nothing";
}

TEST_F(Breakpoints, AClickInTheMarginTogglesTheLinesBreakpoint)
{
    showActive();
    EXPECT_GT(editor.marginWidth(2), 0) << "the margin is there without breakpoints, to be clicked";
    EXPECT_EQ(editor.marginWidth(0), 5) << "the bookmark gutter stays as it is";
    QSignalSpy changed(&editor, &PhpEditor::breakpointsChanged);
    editor.setCursorPosition(0, 2);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, breakpointMarginPoint(editor, 2));
    EXPECT_EQ(breakpointWords(editor), "3");
    EXPECT_EQ(changed.count(), 1);
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0) << "the caret stays";
    EXPECT_FALSE(editor.hasSelection()) << "a margin click selects no line";
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, breakpointMarginPoint(editor, 2));
    EXPECT_EQ(breakpointWords(editor), "");
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, breakpointMarginPoint(editor, 12));
    EXPECT_EQ(breakpointWords(editor), "") << "below the text: no line";

    editor.setLineMarks({{0, LineMarkKind::Warning, "Warning"}});
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, breakpointMarginPoint(editor, 1));
    EXPECT_EQ(breakpointWords(editor), "2") << "beside the diagnostics' margin too";
}

TEST_F(Breakpoints, AShiftClickOrARightClickAsksForTheCondition)
{
    showActive();
    QMenu popup;
    popup.addAction(QStringLiteral("template"));
    editor.setPopupMenu(&popup);

    ConditionBoxAnswer seen;
    answerConditionBox(seen, QStringLiteral("$i == 3"));
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ShiftModifier, breakpointMarginPoint(editor, 1));
    QTRY_VERIFY(seen.opened);
    EXPECT_EQ(seen.title.toStdString(), "Условие");
    EXPECT_EQ(seen.shownText.toStdString(), "");
    EXPECT_EQ(breakpointWords(editor), "2?$i == 3");

    // A right click: the box shows the condition; Cancel keeps it.
    seen = {};
    answerConditionBox(seen, std::nullopt);
    const QPoint point = breakpointMarginPoint(editor, 1);
    QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, point);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, editor.viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor.viewport(), &menuEvent);
    QTRY_VERIFY(seen.opened);
    EXPECT_EQ(seen.shownText.toStdString(), "$i == 3");
    EXPECT_EQ(breakpointWords(editor), "2?$i == 3");
    EXPECT_FALSE(popup.isVisible()) << "the margin's right click shows no context menu";

    // The mark's hint names the condition.
    QTest::mouseMove(editor.viewport(), point);
    EXPECT_EQ(editor.viewport()->toolTip().toStdString(), "Условие: $i == 3");
    QTest::mouseMove(editor.viewport(), breakpointMarginPoint(editor, 2));
    EXPECT_EQ(editor.viewport()->toolTip().toStdString(), "");
}

TEST_F(Breakpoints, TheKeyTogglesTheCaretsLineUnlessTheMenuTookIt)
{
    showActive();
    EXPECT_EQ(PhpEditor::toggleBreakpointKey(), QKeyCombination(Qt::Key_F5));
    editor.setCursorPosition(3, 2);
    QTest::keyClick(&editor, Qt::Key_F5);
    EXPECT_EQ(breakpointWords(editor), "4");
    EXPECT_EQ(documentBytes(editor), "zero\none\ntwo\nthree\nfour") << "the text stays";
    QTest::keyClick(&editor, Qt::Key_F5);
    EXPECT_EQ(breakpointWords(editor), "");

    editor.releaseKeys({QKeySequence(Qt::Key_F5)});
    QTest::keyClick(&editor, Qt::Key_F5);
    EXPECT_EQ(breakpointWords(editor), "") << "a released key is the menu's";
}

TEST_F(Breakpoints, AnOpenedFileStartsWithoutThemAFailedOpenKeepsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.php"));
    writeFile(path, "<?php\n$a = 1;\n");
    editor.setBreakpoints({{2, ""}});
    QSignalSpy changed(&editor, &PhpEditor::breakpointsChanged);
    EXPECT_ANY_THROW(editor.loadFromFile(dir.filePath(QStringLiteral("missing.php"))));
    EXPECT_EQ(breakpointWords(editor), "2");
    editor.loadFromFile(path);
    EXPECT_EQ(breakpointWords(editor), "");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Breakpoints, ThePausedLineIsHighlightedAndScrolledIntoView)
{
    QByteArray text;
    for (int i = 1; i <= 200; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    editor.resize(300, 120);
    editor.setTextBytes(text);
    editor.setBreakpoints({{150, ""}});
    showActive();
    editor.setCursorPosition(5, 2);
    const long breakpointMarks = markersOn(editor, 149);

    editor.showPausedLine(150);
    EXPECT_EQ(editor.pausedLine(), 150);
    const long first = editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long shown = editor.SendScintilla(Sci::SCI_LINESONSCREEN);
    EXPECT_TRUE(first <= 149 && 149 < first + shown) << first << " " << shown;
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 5) << "the caret stays";
    const long pausedMarks = markersOn(editor, 149) & ~breakpointMarks;
    EXPECT_NE(pausedMarks, 0) << "a mark of its own beside the breakpoint";
    editor.setLineMarks({{20, LineMarkKind::Error, "e"}, {21, LineMarkKind::Warning, "w"}});
    EXPECT_EQ(markersOn(editor, 20) & pausedMarks, 0);
    EXPECT_EQ(markersOn(editor, 21) & pausedMarks, 0);
    EXPECT_EQ(breakpointWords(editor), "150") << "the breakpoint stays under it";

    editor.showPausedLine(3);
    EXPECT_EQ(editor.pausedLine(), 3);
    EXPECT_EQ(markersOn(editor, 149), breakpointMarks) << "one paused line at a time";
    editor.setCursorPosition(0, 0);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.pausedLine(), 4) << "it moves with its line";
    editor.clearPausedLine();
    EXPECT_EQ(editor.pausedLine(), 0);
    EXPECT_EQ(markersOn(editor, 3), 0);
    editor.showPausedLine(500);
    EXPECT_EQ(editor.pausedLine(), 0) << "outside the text: none";
    editor.showPausedLine(10);
    editor.setTextBytes("other\r\n");
    EXPECT_EQ(editor.pausedLine(), 0) << "a new text has none";
}

} // namespace

namespace {

TEST_F(Breakpoints, AClickAnywhereInTheMarginsTogglesTheLinesBreakpoint)
{
    showActive();
    editor.setLineMarks({{3, LineMarkKind::Error, "Error"}});
    const int gutter = editor.marginWidth(0), marks = editor.marginWidth(1);
    ASSERT_GT(marks, 0);
    const struct {
        const char *where;
        int x;
        int line; // from 0
    } clicks[] = {
        {"the bookmarks' gutter", gutter / 2, 0},
        {"the marks' column, beside a mark", gutter + marks / 2, 3},
        {"the marks' column, beside no mark", gutter + marks / 2, 1},
        {"the breakpoints' margin", gutter + marks + editor.marginWidth(2) / 2, 4},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.where);
        const QPoint point(c.x, c.line * lineHeight(editor) + lineHeight(editor) / 2);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, point);
        const QVector<LineBreakpoint> set = editor.breakpoints();
        EXPECT_TRUE(
            std::any_of(set.cbegin(), set.cend(), [&](const LineBreakpoint &b) { return b.line == c.line + 1; }));
    }
    EXPECT_EQ(breakpointWords(editor), "1 2 4 5");
    EXPECT_FALSE(editor.hasSelection()) << "no margin click selects a line";
    // A click on the text is the text's.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(gutter + marks + editor.marginWidth(2) + 20, lineHeight(editor) / 2));
    EXPECT_EQ(breakpointWords(editor), "1 2 4 5");
}

TEST_F(Breakpoints, WhatABreakpointHoldsBesidesItsLineStaysWithItAndShowsItsOwnMark)
{
    LineBreakpoint disabled{1, {}};
    disabled.enabled = false;
    LineBreakpoint counted{2, {}};
    counted.hitCondition = QStringLiteral(">=");
    counted.hitValue = 3;
    LineBreakpoint logPoint{3, {}};
    logPoint.logMessage = QStringLiteral("i is $i");
    const LineBreakpoint plain{4, {}};
    editor.setBreakpoints({disabled, counted, logPoint, plain});
    EXPECT_EQ(editor.breakpoints(), (QVector<LineBreakpoint>{disabled, counted, logPoint, plain}));
    // Four kinds, four marks: none shares another's.
    QSet<long> marks;
    for (int line = 0; line < 4; ++line)
        marks << markersOn(editor, line);
    EXPECT_EQ(marks.size(), 4);

    // Through edits above them and a condition given, the rest stays.
    editor.setCursorPosition(0, 0);
    editor.replaceSelectedBytes("new\r\n");
    editor.setBreakpointCondition(3, QStringLiteral("$i > 1"));
    const QVector<LineBreakpoint> now = editor.breakpoints();
    ASSERT_EQ(now.size(), 4);
    EXPECT_FALSE(now[0].enabled);
    EXPECT_EQ(now[1].hitCondition, QStringLiteral(">="));
    EXPECT_EQ(now[1].hitValue, 3);
    EXPECT_EQ(now[1].condition, QStringLiteral("$i > 1"));
    EXPECT_EQ(now[2].logMessage, QStringLiteral("i is $i"));
    EXPECT_EQ(now[2].line, 4);
}

} // namespace

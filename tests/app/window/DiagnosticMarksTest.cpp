// The marks a run's diagnostics leave: which lines, which kind, what hint; and the
// main window putting them in the editor after each run.
#include "app/run/DiagnosticMarks.h"
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

std::string describe(const QList<LineMark> &marks)
{
    QStringList words;
    for (const LineMark &m : marks)
        words << QStringLiteral("%1:%2").arg(m.line + 1).arg(m.kind == LineMarkKind::Error ? "E" : "W");
    return words.join(' ').toStdString();
}

// With inScript false the file name changes along with the flag, so the record looks like one from
// an included file.
RunDiagnostic diag(int type, int line, const std::string &message, bool inScript = true)
{
    return {type, line, inScript, inScript ? "Command line code" : "/tmp/inc.php", message};
}

TEST(DiagnosticMarks, OneMarkForEachLineOfTheScript)
{
    const struct {
        const char *name;
        std::vector<RunDiagnostic> diagnostics;
        const char *marks; // lines from 1
    } cases[] = {
        {"none", {}, ""},
        {"a warning", {diag(2, 3, "Undefined variable $x")}, "3:W"},
        {"a fatal error", {diag(1, 2, "Uncaught Error: x")}, "2:E"},
        {"notice and deprecation", {diag(8, 1, "n"), diag(8192, 4, "d")}, "1:W 4:W"},
        {"an error wins on its line", {diag(2, 5, "w"), diag(256, 5, "e"), diag(2, 5, "w2")}, "5:E"},
        {"parse error", {diag(4, 7, "syntax error")}, "7:E"},
        {"other files leave none", {diag(2, 3, "inc", false), diag(1, 9, "inc fatal", false)}, ""},
        {"no line, no mark", {diag(2, 0, "somewhere")}, ""},
        {"in line order", {diag(2, 9, "a"), diag(2, 2, "b")}, "2:W 9:W"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(marksOfRun(c.diagnostics)), c.marks) << c.name;
}

TEST(DiagnosticMarks, HintsNameEachTextOnceAndStayPlain)
{
    std::vector<RunDiagnostic> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(diag(2, 1, "Undefined variable $x"));
    list.push_back(diag(1, 1, "Uncaught Exception: boom"));
    QList<LineMark> marks = marksOfRun(list);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].toolTip.toStdString(), "Warning: Undefined variable $x\nFatal error: Uncaught Exception: boom");

    list.clear();
    // The number in each text keeps them all different, so none is folded as a repeat and exactly
    // 5 are over the limit.
    for (int i = 0; i < MaxTextsInMark + 5; ++i)
        list.push_back(diag(2, 2, "Undefined array key " + std::to_string(i)));
    marks = marksOfRun(list);
    ASSERT_EQ(marks.size(), 1);
    // The row that counts the rest comes after MaxTextsInMark rows of text. That makes one row
    // more than the limit, and so as many line breaks as the limit.
    EXPECT_EQ(marks[0].toolTip.count(QLatin1Char('\n')), MaxTextsInMark);
    EXPECT_TRUE(marks[0].toolTip.endsWith("… (5 more)")) << marks[0].toolTip.toStdString();

    marks = marksOfRun({diag(1, 1, "Unsupported operand types: string * int")});
    EXPECT_EQ(marks[0].toolTip, QString::fromUtf8("Fatal error: Unsupported operand types: string \u2217 int"))
        << "the hint's line-break mark breaks no message";
    // Qt can show a tool tip as rich text, so markup in a message has to arrive escaped to be read
    // as typed.
    marks = marksOfRun({diag(1024, 1, "<b>bold</b>")});
    EXPECT_TRUE(marks[0].toolTip.contains("&lt;b&gt;bold&lt;/b&gt;")) << marks[0].toolTip.toStdString();
}

// The member order matters: form is built last, from a path in folder, and is destroyed first,
// while the folder, the bridge and the box recorder still exist.
struct MainWindowMarks : testing::Test {
    explicit MainWindowMarks(const char *kind = "extension") : fake(kind), form(nullptr, folder.file("ZeltoPHP.INI")) {}
    FolderWithLists folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(MainWindowMarks, EachRunReplacesTheMarksOfTheLastOne)
{
    form.editor()->setTextBytes("a\r\n#diag 2 3 1 - Undefined variable $x\r\nc\r\n#diag 1 1 1 - boom\r\n");
    form.runButton()->click();
    EXPECT_EQ(describe(form.editor()->lineMarks()), "1:E 3:W");
    // Tool tips are asked for by line from 0, so 2 is the mark that describe() shows as 3.
    EXPECT_EQ(form.editor()->lineMarkToolTip(2).toStdString(), "Warning: Undefined variable $x");
    form.editor()->setTextBytes("echo 1;\r\necho 2;\r\necho 3;\r\n");
    form.runButton()->click();
    EXPECT_EQ(describe(form.editor()->lineMarks()), "") << "the marks go at the next run";
    EXPECT_TRUE(boxes.texts.isEmpty());
}

int caretLine(const PhpEditor &editor)
{
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    return index == 0 ? line + 1 : -1; // from 1; -1 when not at a line's start
}

TEST_F(MainWindowMarks, F8AndTheRunMenuGoFromMarkToMark)
{
    QAction *next = form.menuItem("NextDiagnosticItem");
    QAction *previous = form.menuItem("PreviousDiagnosticItem");
    ASSERT_TRUE(next && previous);
    EXPECT_EQ(next->text().toStdString(), "&Следующая ошибка");
    EXPECT_EQ(previous->text().toStdString(), "&Предыдущая ошибка");
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
    ASSERT_TRUE(form.menuItem("RunItem")->parent() == next->parent()) << "under \"Запуск\"";

    // Qt gives a window's shortcuts their keys while that window is active, so F8 would reach
    // nothing before this wait has ended.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.editor()->setTextBytes("one\r\ntwo\r\n#diag 2 3 1 - a\r\nfour\r\n#diag 1 5 1 - b\r\nsix\r\n");
    form.runButton()->click();
    // The caret starts inside the line, where caretLine() gives -1, so a key that moved nothing
    // cannot pass for a jump.
    form.editor()->setCursorPosition(0, 2);
    form.editor()->setFocus();
    QTest::keyClick(form.editor(), Qt::Key_F8);
    EXPECT_EQ(caretLine(*form.editor()), 3) << "F8 from line 1 goes to the first mark";
    EXPECT_EQ(form.editor()->lineBytes(0), "one") << "the key types nothing";
    QTest::keyClick(form.editor(), Qt::Key_F8);
    EXPECT_EQ(caretLine(*form.editor()), 5);
    QTest::keyClick(form.editor(), Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(caretLine(*form.editor()), 3);
    form.viewer()->setFocus();
    previous->trigger();
    EXPECT_EQ(caretLine(*form.editor()), 5) << "round from the first mark to the last";
    EXPECT_TRUE(form.editor()->hasFocus());
    next->trigger();
    EXPECT_EQ(caretLine(*form.editor()), 3);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

struct MainWindowMarksWithoutTheExtension : MainWindowMarks {
    MainWindowMarksWithoutTheExtension() : MainWindowMarks("full") {}
};

TEST_F(MainWindowMarksWithoutTheExtension, RunsAsBeforeWithoutMarks)
{
    form.editor()->setTextBytes("#diag 2 1 1 - Undefined variable $x");
    form.runButton()->click();
    // The #diag line comes back as ordinary output with a line end added, so with this kind of
    // bridge it was never taken for a diagnostic.
    EXPECT_EQ(form.runner().lastOutput(), "#diag 2 1 1 - Undefined variable $x\r\n");
    EXPECT_EQ(describe(form.editor()->lineMarks()), "");
    EXPECT_TRUE(boxes.texts.isEmpty());
}

} // namespace

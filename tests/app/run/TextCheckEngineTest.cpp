// The editor's text checked as it is typed, on the real engine: the marks of a parse
// error told a while after the last change, none for a text that compiles, nothing of
// the text run, and only the newest text's marks told.
#include "app/run/TextCheck.h"
#include "app/support/RealEngine.h"
#include "bridge/BridgeLibrary.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zelto;

class TextCheckEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRealEngineWithoutExtensions(); }
    void SetUp() override { ASSERT_TRUE(checksCompiles()); }

    // The marks told for `text`, checked as the window has it checked after a change.
    static QList<LineMark> marksOf(const std::string &text)
    {
        TextCheck check([&] { return text; });
        QSignalSpy told(&check, &TextCheck::checked);
        check.textChanged();
        EXPECT_TRUE(told.wait(20000)) << text;
        return told.isEmpty() ? QList<LineMark>() : told.first().first().value<QList<LineMark>>();
    }
};

TEST_F(TextCheckEngineTest, ATextIsCheckedAsTheRunItIsForCompilesIt)
{
    EXPECT_FALSE(TextCheck::checkedAsFile("echo 1;"));
    EXPECT_TRUE(TextCheck::checkedAsFile("<h1>Hi</h1>\n<?php echo 1; ?>"));
    EXPECT_FALSE(TextCheck::checkedAsFile("<?PHP echo 1;")) << "as Run with tags finds its tags: exactly";

    // Code, as Run gives it to PHP.
    QList<LineMark> code = marksOf("echo 1;\n$a = [1,\n");
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code[0].line, 2);
    EXPECT_EQ(code[0].kind, LineMarkKind::Error);
    EXPECT_EQ(code[0].toolTip.toStdString(), "Parse error: Unclosed '[' on line 2");

    // With tags, read as a file is: what lies outside them is not PHP.
    EXPECT_TRUE(marksOf("<p>$a = [1,</p>\n<?php echo 1; ?>\n").isEmpty());
    QList<LineMark> tags = marksOf("<p>text</p>\n<?php\nfunction f() {}\nfunction f() {}\n");
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].line, 3);
    EXPECT_TRUE(tags[0].toolTip.startsWith("Fatal error: Cannot redeclare f()")) << tags[0].toolTip.toStdString();
}

TEST_F(TextCheckEngineTest, NoLineOfTheTextRuns)
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const QList<LineMark> marks = marksOf("file_put_contents('x', 1); $a = ");
    const QList<LineMark> none = marksOf("file_put_contents('x', 1);");
    QDir::setCurrent(before);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].line, 0);
    EXPECT_TRUE(none.isEmpty()) << "a valid text has no mark";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("x")));
}

TEST_F(TextCheckEngineTest, ATextIsCheckedUnderTheNameItsRunGivesIt)
{
    const std::string name = "/tmp/held/app.php";
    TextCheck check([] { return std::string("function f() {}\nfunction f() {}\n"); }, nullptr, [&] { return name; });
    QSignalSpy told(&check, &TextCheck::checked);
    check.checkNow();
    ASSERT_TRUE(told.wait(20000));
    const auto marks = told.first().first().value<QList<LineMark>>();
    ASSERT_EQ(marks.size(), 1) << "the file's own diagnostic";
    EXPECT_EQ(marks[0].line, 1);
    EXPECT_EQ(marks[0].toolTip.toStdString(),
              "Fatal error: Cannot redeclare f() (previously declared in " + name + ":1)");
}

TEST_F(TextCheckEngineTest, OnlyTheNewestTextsMarksAreTold)
{
    std::string text = "$a = ";
    TextCheck check([&] { return text; });
    QSignalSpy told(&check, &TextCheck::checked);
    // Typed on while a check is on its way: the answer for the text typed over is not told.
    check.checkNow();
    text = "$a = 1;\n$b = ";
    check.textChanged();
    text = "$a = 1;\n$b = 2;\n$c = ";
    check.textChanged();
    ASSERT_TRUE(told.wait(20000));
    QTest::qWait(2 * CheckDelayMs);
    ASSERT_EQ(told.size(), 1);
    const auto marks = told.first().first().value<QList<LineMark>>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].line, 2);
}

} // namespace

// Breakpoints in the files a debug run includes, where the real Xdebug resolves them, with
// hit counts and log points.
#include "DebugRunFixture.h"

#include <QDir>
#include <QFile>

namespace debugger {
namespace {

using zelto::LineBreakpoint;

// The library the script includes: line 3 is blank, line 4 a comment, line 5 the first
// that runs in its function.
const QByteArray Library = "<?php\n"                // 1
                           "function add($a, $b)\n" // 2
                           "{\n"                    // 3
                           "    // the sum\n"       // 4
                           "    $s = $a + $b;\n"    // 5
                           "    return $s;\n"       // 6
                           "}\n";                   // 7

// The script: line 2 is blank, line 3 a comment; add() is called four times.
const QStringList Script{QStringLiteral("require __DIR__ . '/lib.php';"), // 1
                         QString(),                                       // 2
                         QStringLiteral("// the loop"),                   // 3
                         QStringLiteral("$t = 0;"),                       // 4
                         QStringLiteral("for ($i = 0; $i < 4; $i++) {"),  // 5
                         QStringLiteral("    $t = add($t, $i);"),         // 6
                         QStringLiteral("}"),                             // 7
                         QStringLiteral("echo $t;")};                     // 8

class DebugRunFiles : public DebugRunFixture {
protected:
    void SetUp() override
    {
        DebugRunFixture::SetUp();
        libraryPath_ = QDir(folder_.path()).filePath(QStringLiteral("lib.php"));
        QFile library(libraryPath_);
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        library.write(Library);
    }

    QString libraryPath_;
};

TEST_F(DebugRunFiles, ABreakpointInTheIncludedFilePausesThereWithItsFileAndLocals)
{
    session_.setOtherFilesBreakpoints({{libraryPath_, {{6, {}}}}});
    start(script(Script));
    ASSERT_TRUE(waitForPause());
    const QVector<StackFrame> stack = session_.stack();
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack[0].file, libraryPath_);
    EXPECT_EQ(stack[0].line, 6);
    EXPECT_FALSE(stack[0].inEditorText);
    EXPECT_EQ(stack[1].file, scriptPath_);
    EXPECT_EQ(stack[1].line, 6);
    EXPECT_EQ(variable(QStringLiteral("$s")).text, QStringLiteral("0"));
    // Cleared during the pause, it stops no more.
    session_.setOtherFilesBreakpoints({});
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "6");
}

TEST_F(DebugRunFiles, BreakpointsOnBlankAndCommentLinesOfTheIncludedFileMoveToTheNextLineThatRunsAndPauseThere)
{
    QSignalSpy resolved(&session_, &DebugSession::breakpointResolved);
    // On the library's blank line 3 and comment line 4 (both go to line 5), resolved
    // once the script includes it, and on its line 6, which runs.
    session_.setOtherFilesBreakpoints({{libraryPath_, {{3, {}}, {4, {}}, {6, {}}}}});
    start(script(Script));
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack()[0].file, libraryPath_);
    EXPECT_EQ(session_.stack()[0].line, 5);
    QSet<QString> moves;
    for (const QList<QVariant> &move : std::as_const(resolved))
        moves << QStringLiteral("%1:%2->%3")
                     .arg(QFileInfo(move[0].toString()).fileName())
                     .arg(move[1].toInt())
                     .arg(move[2].toInt());
    EXPECT_EQ(moves, (QSet<QString>{QStringLiteral("lib.php:3->5"), QStringLiteral("lib.php:4->5")}));
    session_.continueRun();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack()[0].line, 6);
    // Told twice during the pause, the second change is what the run keeps: none.
    session_.setOtherFilesBreakpoints({{libraryPath_, {{6, {}}}}});
    session_.setOtherFilesBreakpoints({});
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "6");
}

TEST_F(DebugRunFiles, AHitCountPausesFromItsHitOnAndADisabledBreakpointNever)
{
    LineBreakpoint fromThird{6, {}};
    fromThird.hitCondition = QStringLiteral(">=");
    fromThird.hitValue = 3;
    LineBreakpoint disabled{5, {}};
    disabled.enabled = false;
    session_.setOtherFilesBreakpoints({{libraryPath_, {disabled, fromThird}}});
    start(script(Script));
    QStringList seen;
    while (waitForPause()) {
        EXPECT_EQ(session_.stack()[0].line, 6);
        seen << variable(QStringLiteral("$b")).text;
        session_.continueRun();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(finish(), "6");
}

TEST_F(DebugRunFiles, ALogPointWritesItsMessageAtEachHitAndTheRunGoesOnWithoutPausing)
{
    QSignalSpy logged(&session_, &DebugSession::logWritten);
    LineBreakpoint logPoint{6, {}};
    logPoint.logMessage = QStringLiteral("add: $a + {$b} = \"$s\" \\ done");
    session_.setOtherFilesBreakpoints({{libraryPath_, {logPoint}}});
    // A plain breakpoint after the loop: the run pauses only there.
    session_.setBreakpoints({{8, {}}});
    start(script(Script));
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(session_.stack()[0].line, 8);
    QStringList lines;
    for (const QList<QVariant> &entry : std::as_const(logged)) {
        EXPECT_EQ(entry[0].toString(), libraryPath_);
        EXPECT_EQ(entry[1].toInt(), 6);
        lines << entry[2].toString();
    }
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("add: 0 + 0 = \"0\" \\ done"), QStringLiteral("add: 0 + 1 = \"1\" \\ done"),
                         QStringLiteral("add: 1 + 2 = \"3\" \\ done"), QStringLiteral("add: 3 + 3 = \"6\" \\ done")}));
    session_.continueRun();
    EXPECT_FALSE(waitForPause());
    EXPECT_EQ(finish(), "6");
}

} // namespace
} // namespace debugger

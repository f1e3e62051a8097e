// The diagnostics the result of the bridge's extension carries: taken after each run; a
// library without them (no extension, or its first version) changes nothing else.
#include "bridge/RunDiagnostics.h"
#include "bridge/ScriptRunner.h"
#include "fakes/FakeBridge.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(RunDiagnostics, EachRunReportsItsOwnDiagnostics)
{
    FakeBridge fake("extension");
    ScriptRunner runner;
    const std::string script =
        "echo\n#diag 2 3 1 - Undefined variable $x\n#diag 1 7 0 /tmp/inc.php Uncaught Exception: boom";
    EXPECT_EQ(runner.runText(script), script) << "the output is what the library printed";
    ASSERT_EQ(runner.lastDiagnostics().size(), 2u);
    const RunDiagnostic &first = runner.lastDiagnostics()[0];
    EXPECT_EQ(first.type, 2);
    EXPECT_EQ(first.line, 3);
    EXPECT_TRUE(first.inScript);
    EXPECT_EQ(first.file, ScriptTextFileName);
    EXPECT_EQ(first.message, "Undefined variable $x");
    const RunDiagnostic &second = runner.lastDiagnostics()[1];
    EXPECT_EQ(second.type, 1);
    EXPECT_FALSE(second.inScript);
    EXPECT_EQ(second.file, "/tmp/inc.php");
    EXPECT_EQ(second.message, "Uncaught Exception: boom");

    runner.runText("echo 'clean'");
    EXPECT_TRUE(runner.lastDiagnostics().empty()) << "the marks of a run go at the next";
}

TEST(RunDiagnostics, AFileRunReportsThroughTheSameResult)
{
    FakeBridge fake("extension");
    const std::string path = ::testing::TempDir() + "/diagnostics_file_run.php";
    std::ofstream(path) << "<?php\n#diag 8 2 1 - Undefined index\n";
    ScriptRunner runner;
    runner.setFileName(path);
    EXPECT_EQ(runner.runFile(), "file:" + path);
    ASSERT_EQ(runner.lastDiagnostics().size(), 1u);
    EXPECT_EQ(runner.lastDiagnostics()[0].file, path);
    EXPECT_EQ(runner.lastDiagnostics()[0].line, 2);
}

TEST(RunDiagnostics, ALibraryWithoutThemRunsAsBefore)
{
    // No extension at all, and an extension whose result ends before the diagnostics.
    for (const char *kind : {"full", "older_extension"}) {
        FakeBridge fake(kind);
        ASSERT_TRUE(isBridgeLoaded()) << kind;
        fake.SetArray("a=1;");
        ScriptRunner runner;
        EXPECT_EQ(runner.runText("#diag 2 3 1 - Undefined variable $x"), "#diag 2 3 1 - Undefined variable $x") << kind;
        EXPECT_TRUE(runner.lastDiagnostics().empty()) << kind;
        EXPECT_TRUE(lastRunDiagnostics().empty()) << kind;
        ASSERT_EQ(runner.variables().count(), 1) << kind;
        EXPECT_EQ(runner.variables().variableAt(0).value, "1") << kind;
    }
}

TEST(RunDiagnostics, ACountWithoutATableLeavesTheRunStanding)
{
    FakeBridge fake("extension");
    fake.SetArray("a=1;");
    fake.SetBrokenDiagnostics(true);
    ScriptRunner runner;
    EXPECT_EQ(runner.runText("#diag 2 3 1 - x"), "#diag 2 3 1 - x");
    EXPECT_TRUE(runner.lastDiagnostics().empty());
    EXPECT_EQ(runner.variables().count(), 1) << "the variables still came back";
}

TEST(RunDiagnostics, NothingWhileUnloadedOrAfterAFailedRun)
{
    {
        FakeBridge fake("extension");
        ScriptRunner runner;
        runner.runText("#diag 2 3 1 - x");
        ASSERT_EQ(runner.lastDiagnostics().size(), 1u);
        fake.SetThrowInGetArray(true);
        runner.runText("#diag 2 4 1 - y");
        EXPECT_TRUE(runner.lastDiagnostics().empty()) << "a run that failed towards the runner marks nothing";
    }
    EXPECT_FALSE(isBridgeLoaded());
    EXPECT_TRUE(lastRunDiagnostics().empty());
}

TEST(RunDiagnostics, RecordsAreCopiedWithNullTextsEmpty)
{
    const BridgeDiagnosticRecord records[] = {{4, 0, 1, 0, nullptr, nullptr}, {2, -5, 7, 0, "f", "m"}};
    const std::vector<RunDiagnostic> list = copyDiagnostics(records, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file, "");
    EXPECT_EQ(list[0].message, "");
    EXPECT_EQ(list[1].line, 0) << "no line is no line";
    EXPECT_TRUE(list[1].inScript);
    EXPECT_TRUE(copyDiagnostics(nullptr, 3).empty());
    EXPECT_TRUE(copyDiagnostics(records, -1).empty());
}

TEST(RunDiagnostics, CaptionsAndSeverityFollowPhp)
{
    const struct {
        int type;
        const char *caption;
        bool ends;
    } cases[] = {
        {1, "Fatal error", true},          {2, "Warning", false},
        {4, "Parse error", true},          {8, "Notice", false},
        {64, "Fatal error", true},         {256, "Fatal error", true},
        {512, "Warning", false},           {1024, "Notice", false},
        {2048, "Strict Standards", false}, {4096, "Recoverable fatal error", true},
        {8192, "Deprecated", false},       {16384, "Deprecated", false},
        {3, "Unknown error", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(diagnosticCaption(c.type), c.caption) << c.type;
        EXPECT_EQ(endsScript(c.type), c.ends) << c.type;
    }
}

} // namespace

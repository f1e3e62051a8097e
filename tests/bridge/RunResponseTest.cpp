// The response of a run: carried by the result of the bridge's extension.
#include "bridge/RunResponse.h"
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;
using namespace std::string_literals;

TEST(RunResponse, ALibraryWithTheExtensionHandsTheResponseToTheRunner)
{
    FakeBridge fake("extension");
    fake.SetResponse(404, "Content-Type: text/plain\r\n", "err\0or\n"s);
    ScriptRunner runner;
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_EQ(runner.lastResponse().status, 404);
    EXPECT_EQ(runner.lastResponse().headers, "Content-Type: text/plain\r\n");
    EXPECT_EQ(runner.lastResponse().errors, "err\0or\n"s);

    fake.SetResponse(201, "Content-Type: image/png\r\n", "");
    runner.setFileName("/tmp/page.php");
    EXPECT_EQ(runner.runFile(), "file:/tmp/page.php");
    EXPECT_EQ(runner.lastResponse().status, 201) << "a file run's result carries it too";
    EXPECT_EQ(runner.lastResponse().headers, "Content-Type: image/png\r\n");
    EXPECT_EQ(runner.lastResponse().errors, "");
}

TEST(RunResponse, ALibraryWithoutItStillRunsScripts)
{
    // No extension at all, and an extension whose result ends before the response.
    for (const char *kind : {"full", "older_extension"}) {
        FakeBridge fake(kind);
        ASSERT_TRUE(isBridgeLoaded()) << kind;
        fake.SetResponse(404, "Content-Type: text/plain\r\n", "err");
        ScriptRunner runner;
        runner.variables().addVariable() = {"a", "1"};
        fake.SetArray("a=2;");
        EXPECT_EQ(runner.runText("output"), "output") << kind;
        EXPECT_EQ(runner.variables().variableAt(0).value, "2") << kind;
        EXPECT_EQ(runner.lastResponse().status, 0) << kind;
        EXPECT_EQ(runner.lastResponse().headers, "") << kind;
        EXPECT_EQ(runner.lastResponse().errors, "") << kind;
        EXPECT_EQ(lastRunResponse().status, 0) << kind;
    }
}

TEST(RunResponse, AFailedRunHasNoResponse)
{
    FakeBridge fake("extension");
    fake.SetResponse(200, "Content-Type: image/png\r\n", "");
    ScriptRunner runner;
    runner.runText("first");
    ASSERT_EQ(runner.lastResponse().status, 200);
    EXPECT_EQ(runner.runText("throw"), "");
    EXPECT_EQ(runner.lastResponse().status, 0);
    EXPECT_EQ(runner.lastResponse().headers, "");
}

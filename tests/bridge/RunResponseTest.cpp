// The response of a run: carried by the result of the bridge's extension, and its
// Content-Type.
#include "bridge/RunResponse.h"
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;
using namespace std::string_literals;

TEST(RunResponse, ContentTypeIsTheLastHeaderOfThatNameInAnyCase)
{
    const struct {
        const char *headers;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"X-Powered-By: PHP/8.2\r\nContent-type: text/html; charset=UTF-8\r\n", "text/html; charset=UTF-8"},
        {"CONTENT-TYPE:text/plain\r\n", "text/plain"},
        {"content-type:   image/png  \r\nX-A: b\r\n", "image/png"},
        {"Content-Type: text/plain\r\nContent-Type: application/json\r\n", "application/json"},
        {"X-Content-Type: text/plain\r\nContent-Typed: image/png\r\n", ""},
        {"Content-Type: image/svg+xml", "image/svg+xml"}, // a last line without CR LF
    };
    for (const auto &c : cases) {
        RunResponse r;
        r.headers = c.headers;
        EXPECT_EQ(r.contentType(), c.expected) << c.headers;
    }
}

TEST(RunResponse, ALibraryWithTheExtensionHandsTheResponseToTheRunner)
{
    FakeBridge fake("extension");
    fake.SetResponse(404, "Content-Type: text/plain\r\n", "err\0or\n"s);
    ScriptRunner runner;
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_EQ(runner.lastResponse().status, 404);
    EXPECT_EQ(runner.lastResponse().headers, "Content-Type: text/plain\r\n");
    EXPECT_EQ(runner.lastResponse().errors, "err\0or\n"s);
    EXPECT_EQ(runner.lastResponse().contentType(), "text/plain");

    fake.SetResponse(201, "Content-Type: image/png\r\n", "");
    runner.setFileName("/tmp/page.php");
    EXPECT_EQ(runner.runFile(), "file:/tmp/page.php");
    EXPECT_EQ(runner.lastResponse().status, 201) << "a file run's result carries it too";
    EXPECT_EQ(runner.lastResponse().contentType(), "image/png");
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
    EXPECT_EQ(runner.lastResponse().contentType(), "");
}

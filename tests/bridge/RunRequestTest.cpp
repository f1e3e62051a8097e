// The request of a run: handed to the extension's run entry once, the cookies with
// every run; a library without the extension runs as ever and says the request was
// refused.
#include "bridge/RunRequest.h"
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;
using namespace std::string_literals;

TEST(RunRequest, TheRequestGoesWithOneRunAndTheCookiesWithEvery)
{
    FakeBridge fake("extension");
    ScriptRunner runner;
    runner.setCookieHeader("a=1");
    RunRequest form;
    form.method = "POST";
    form.contentType = "application/x-www-form-urlencoded";
    form.body = "name=%D0%98&x=1";
    form.referer = "http://127.0.0.1:8000/index.php";
    runner.setNextRequest(form);
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_EQ(fake.LastRequest(),
              "POST||application/x-www-form-urlencoded|name=%D0%98&x=1|a=1|http://127.0.0.1:8000/index.php");
    EXPECT_FALSE(runner.lastRequestRefused());

    // The next run (F9) sends only the cookies.
    EXPECT_EQ(runner.runText("again"), "again");
    EXPECT_EQ(fake.LastRequest(), "||||a=1|"s);
}

TEST(RunRequest, APlainRunHandsNoRequest)
{
    FakeBridge fake("extension");
    ScriptRunner runner;
    runner.runText("page");
    EXPECT_EQ(fake.LastRequest(), "");
}

TEST(RunRequest, WithoutTheExtensionARequestIsRefusedAndCookiesAloneAreNot)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    runner.setCookieHeader("a=1");
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_FALSE(runner.lastRequestRefused());
    RunRequest link;
    link.query = "page=2";
    runner.setNextRequest(link);
    EXPECT_EQ(runner.runText("page"), "page");
    EXPECT_TRUE(runner.lastRequestRefused());
}

namespace {
// What a sink was given: the response's start, then the output.
struct RecordingSink : ResponseSink {
    void responseStarted(std::int32_t status, const std::string &headers) override
    {
        log += "start " + std::to_string(status) + " [" + headers + "]|";
    }
    void outputArrived(const char *bytes, std::size_t length) override { log += std::string(bytes, length) + "|"; }
    std::string log;
};
} // namespace

TEST(RunRequest, WithoutTheExtensionASinkGetsTheWholeOutputAtTheEnd)
{
    FakeBridge fake("full");
    ScriptRunner runner;
    for (const bool keep : {false, true}) {
        RecordingSink sink;
        RunRequest page;
        page.query = "x=1";
        page.sink = &sink;
        page.keepOutput = keep;
        EXPECT_EQ(runner.runPageText("the page", page), keep ? "the page" : "") << keep;
        EXPECT_EQ(sink.log, "start 0 []|the page|") << keep;
    }
}

TEST(RunRequest, HeaderValuesAreEveryHeaderOfTheNameInOrder)
{
    RunResponse r;
    r.headers = "Set-Cookie: a=1\r\nX: y\r\nset-cookie:  b=2; path=/ \r\nLocation: ?done=1\r\n";
    EXPECT_EQ(headerValues(r, "Set-Cookie"), (std::vector<std::string>{"a=1", "b=2; path=/"}));
    EXPECT_EQ(headerValues(r, "location"), (std::vector<std::string>{"?done=1"}));
    EXPECT_TRUE(headerValues(r, "Refresh").empty());
}

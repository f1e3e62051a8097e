// The request of a run: handed to the extension's run entry with the run it is given
// to, and with no other; a library without the extension runs as ever and says the
// request was refused.
#include "bridge/RunRequest.h"
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;
using namespace std::string_literals;

TEST(RunRequest, TheRequestGoesWithItsRunAndItsFieldsComeFromItsHeaders)
{
    FakeBridge fake("extension");
    ScriptRunner runner;
    RunRequest form;
    form.method = "POST";
    form.headers = {{"content-type", "application/x-www-form-urlencoded"},
                    {"Cookie", "a=1"},
                    {"Referer", "http://127.0.0.1:8000/index.php"},
                    {"Cookie", "b=2"}};
    form.body = "name=%D0%98&x=1";
    EXPECT_EQ(runner.runText("page", form), "page");
    EXPECT_EQ(fake.LastRequest(),
              "POST||application/x-www-form-urlencoded|name=%D0%98&x=1|a=1|http://127.0.0.1:8000/index.php");
    EXPECT_FALSE(runner.lastRequestRefused());

    // The next run (F9) sends only what its own request says: its cookies.
    RunRequest cookies;
    cookies.headers = {{"Cookie", "a=1"}};
    EXPECT_EQ(runner.runText("again", cookies), "again");
    EXPECT_EQ(fake.LastRequest(), "||||a=1|"s);
    // Nothing of a request stays for a run without one.
    EXPECT_EQ(runner.runText("plain"), "plain");
    EXPECT_EQ(fake.LastRequest(), "");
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
    RunRequest cookies;
    cookies.headers = {{"Cookie", "a=1"}};
    EXPECT_EQ(runner.runText("page", cookies), "page");
    EXPECT_FALSE(runner.lastRequestRefused());
    RunRequest link;
    link.query = "page=2";
    link.headers = cookies.headers;
    EXPECT_EQ(runner.runText("page", link), "page");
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

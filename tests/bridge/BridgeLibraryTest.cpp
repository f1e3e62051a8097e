// The binding against fake bridge libraries.
#include "bridge/BridgeLibrary.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;

using namespace std::string_literals;

TEST(PHPBridge, CollectsEveryByteZeroIncluded)
{
    FakeBridge fake("full");
    ASSERT_TRUE(isBridgeLoaded());
    std::int32_t code = 77;
    EXPECT_EQ(executeScriptText("bytes:61 00 62", code), "a\0b"s);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(outputBuffer().size(), 3u);
}

TEST(PHPBridge, KeepsOnlyTheLowEightBitsOfACharacter)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    EXPECT_EQ(executeScriptText("char:321", code), "A");
}

TEST(PHPBridge, SecondRunHoldsOnlyItsOwnOutput)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    EXPECT_EQ(executeScriptText("first run", code), "first run");
    EXPECT_EQ(executeScriptText("2nd", code), "2nd");
    EXPECT_EQ(executeScriptFile("/tmp/x.php", code), "file:/tmp/x.php");
}

TEST(PHPBridge, ResultCodesAreHandedBackUninterpreted)
{
    FakeBridge fake("full");
    for (int expected : {-1, 0, 3, 255, -2147483647 - 1}) {
        std::int32_t code = 12345;
        executeScriptText("return:" + std::to_string(expected), code);
        EXPECT_EQ(code, expected);
    }
}

TEST(PHPBridge, UnloadedBridgeCallsNothingAndKeepsTheResultCode)
{
    ASSERT_FALSE(isBridgeLoaded());
    {
        FakeBridge fake("full");
        std::int32_t code = 0;
        executeScriptText("left over", code);
    }
    ASSERT_FALSE(isBridgeLoaded());
    EXPECT_EQ(registerVariablesEntry(), nullptr);
    EXPECT_EQ(getArrayEntry(), nullptr);
    std::int32_t code = 42;
    EXPECT_EQ(executeScriptText("x", code), "");
    EXPECT_EQ(executeScriptFile("x", code), "");
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(outputBuffer().empty()) << "a run empties the buffer even when nothing is called";
}

TEST(PHPBridge, MissingFileLeavesTheBridgeUnloaded)
{
    loadBridgeFrom("/nonexistent/libnothing.so");
    EXPECT_FALSE(isBridgeLoaded());
    unloadBridge(); // nothing to do, must not fail
    EXPECT_FALSE(isBridgeLoaded());
}

TEST(PHPBridge, LibraryWithoutExecuteCodeStaysLoadedButTextRunsFail)
{
    FakeBridge fake("no_code");
    ASSERT_TRUE(isBridgeLoaded());
    std::int32_t code = 9;
    EXPECT_EQ(executeScriptFile("/a.php", code), "file:/a.php");
    code = 9;
    EXPECT_THROW(executeScriptText("x", code), BridgeError);
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(outputBuffer().empty());
}

TEST(PHPBridge, LibraryWithoutGetArrayIsFreedAtOnce)
{
    FakeBridge fake("no_array");
    EXPECT_FALSE(isBridgeLoaded());
    std::int32_t code = 5;
    EXPECT_EQ(executeScriptText("x", code), "");
    EXPECT_EQ(code, 5);
}

TEST(PHPBridge, ErrorInsideAnEntryPassesToTheCallerKeepingWhatWasPrinted)
{
    FakeBridge fake("full");
    std::int32_t code = 7;
    EXPECT_THROW(executeScriptText("throw", code), std::runtime_error);
    EXPECT_EQ(outputBuffer(), "before");
    EXPECT_EQ(code, 7);
}

TEST(PHPBridge, ClearOutputBufferEmptiesIt)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    executeScriptText("something", code);
    clearOutputBuffer();
    EXPECT_TRUE(outputBuffer().empty());
}

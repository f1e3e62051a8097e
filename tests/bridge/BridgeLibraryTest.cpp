// The binding against fake bridge libraries.
#include "bridge/BridgeLibrary.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

using namespace zelto;

using namespace std::string_literals;

TEST(PHPBridge, CollectsEveryByteZeroIncluded)
{
    FakeBridge fake("full");
    ASSERT_TRUE(IsBridgeLoaded());
    std::int32_t code = 77;
    EXPECT_EQ(ExecuteScriptText("bytes:61 00 62", code), "a\0b"s);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(OutputBuffer().size(), 3u);
}

TEST(PHPBridge, KeepsOnlyTheLowEightBitsOfACharacter)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    EXPECT_EQ(ExecuteScriptText("char:321", code), "A");
}

TEST(PHPBridge, SecondRunHoldsOnlyItsOwnOutput)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    EXPECT_EQ(ExecuteScriptText("first run", code), "first run");
    EXPECT_EQ(ExecuteScriptText("2nd", code), "2nd");
    EXPECT_EQ(ExecuteScriptFile("/tmp/x.php", code), "file:/tmp/x.php");
}

TEST(PHPBridge, ResultCodesAreHandedBackUninterpreted)
{
    FakeBridge fake("full");
    for (int expected : {-1, 0, 3, 255, -2147483647 - 1}) {
        std::int32_t code = 12345;
        ExecuteScriptText("return:" + std::to_string(expected), code);
        EXPECT_EQ(code, expected);
    }
}

TEST(PHPBridge, UnloadedBridgeCallsNothingAndKeepsTheResultCode)
{
    ASSERT_FALSE(IsBridgeLoaded());
    {
        FakeBridge fake("full");
        std::int32_t code = 0;
        ExecuteScriptText("left over", code);
    }
    ASSERT_FALSE(IsBridgeLoaded());
    EXPECT_EQ(RegisterVariablesEntry(), nullptr);
    EXPECT_EQ(GetArrayEntry(), nullptr);
    std::int32_t code = 42;
    EXPECT_EQ(ExecuteScriptText("x", code), "");
    EXPECT_EQ(ExecuteScriptFile("x", code), "");
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(OutputBuffer().empty()) << "a run empties the buffer even when nothing is called";
}

TEST(PHPBridge, MissingFileLeavesTheBridgeUnloaded)
{
    LoadBridgeFrom("/nonexistent/libnothing.so");
    EXPECT_FALSE(IsBridgeLoaded());
    UnloadBridge(); // nothing to do, must not fail
    EXPECT_FALSE(IsBridgeLoaded());
}

TEST(PHPBridge, LibraryWithoutExecuteCodeStaysLoadedButTextRunsFail)
{
    FakeBridge fake("no_code");
    ASSERT_TRUE(IsBridgeLoaded());
    std::int32_t code = 9;
    EXPECT_EQ(ExecuteScriptFile("/a.php", code), "file:/a.php");
    code = 9;
    EXPECT_THROW(ExecuteScriptText("x", code), BridgeError);
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(OutputBuffer().empty());
}

TEST(PHPBridge, LibraryWithoutGetArrayIsFreedAtOnce)
{
    FakeBridge fake("no_array");
    EXPECT_FALSE(IsBridgeLoaded());
    std::int32_t code = 5;
    EXPECT_EQ(ExecuteScriptText("x", code), "");
    EXPECT_EQ(code, 5);
}

TEST(PHPBridge, ErrorInsideAnEntryPassesToTheCallerKeepingWhatWasPrinted)
{
    FakeBridge fake("full");
    std::int32_t code = 7;
    EXPECT_THROW(ExecuteScriptText("throw", code), std::runtime_error);
    EXPECT_EQ(OutputBuffer(), "before");
    EXPECT_EQ(code, 7);
}

TEST(PHPBridge, ClearOutputBufferEmptiesIt)
{
    FakeBridge fake("full");
    std::int32_t code = 0;
    ExecuteScriptText("something", code);
    ClearOutputBuffer();
    EXPECT_TRUE(OutputBuffer().empty());
}

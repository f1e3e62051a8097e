// The binding's use of the library's extension (a run that reports its measures, a
// stop from another thread), and the same binding over a library without it.
#include "bridge/BridgeLibrary.h"
#include "fakes/FakeBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zelto;

TEST(BridgeExtension, RunsReportTheirTimeAndPeakMemory)
{
    FakeBridge fake("extension");
    std::int32_t code = 5;
    EXPECT_EQ(executeScriptText("peak:12345678", code), "peak");
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(lastRunMeasures().known);
    EXPECT_EQ(lastRunMeasures().peakMemory, 12345678);

    EXPECT_EQ(executeScriptText("sleep:30", code), "slept");
    EXPECT_GE(lastRunMeasures().wallTimeNs, 30'000'000);
    EXPECT_EQ(lastRunMeasures().peakMemory, 2 << 20) << "each run's own figure, not the last one's";

    EXPECT_EQ(executeScriptFile("/tmp/y.php", code), "file:/tmp/y.php");
    EXPECT_TRUE(lastRunMeasures().known);
    EXPECT_EQ(executeScriptText("return:-3", code), "");
    EXPECT_EQ(code, -3);
}

TEST(BridgeExtension, AStopFromAnotherThreadEndsTheRunAndTheOutputCountIsSeen)
{
    FakeBridge fake("extension");
    ASSERT_TRUE(canStopRun());
    EXPECT_FALSE(stopRun()) << "no run in progress";

    std::atomic<std::size_t> seen{0};
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (outputBytesSoFar() < 7 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen = outputBytesSoFar();
        stopped = stopRun();
    });
    std::int32_t code = 0;
    const std::string output = executeScriptText("wait", code);
    stopper.join();
    EXPECT_EQ(seen.load(), 7u) << "\"waiting\" was counted while the run went on";
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(output, "waitingstopped");
    EXPECT_EQ(code, -6);
    EXPECT_EQ(lastRunMeasures().peakMemory, -1);
    EXPECT_EQ(outputBytesSoFar(), output.size());
}

TEST(BridgeExtension, ALibraryWithoutItRunsThroughTheFourEntries)
{
    FakeBridge fake("full");
    EXPECT_FALSE(canStopRun());
    EXPECT_FALSE(stopRun());
    EXPECT_FALSE(startEngine()); // nothing to start ahead: the first run starts what it needs
    std::int32_t code = 1;
    EXPECT_EQ(executeScriptText("sleep:1", code), "slept");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(lastRunMeasures().known);
    EXPECT_EQ(executeScriptFile("/tmp/z.php", code), "file:/tmp/z.php");
    EXPECT_FALSE(lastRunMeasures().known);
    EXPECT_EQ(outputBytesSoFar(), 15u);
}

TEST(BridgeExtension, AnOlderExtensionStillReportsItsMeasuresAndStops)
{
    // Its result ends at the peak memory: the fields after it stay as the binding
    // zeroed them, which is no response and no diagnostics.
    FakeBridge fake("older_extension");
    fake.SetResponse(404, "Content-Type: text/plain\r\n", "err");
    std::int32_t code = 5;
    EXPECT_EQ(executeScriptText("peak:4096\n#diag 2 1 1 - x", code), "peak");
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(lastRunMeasures().known);
    EXPECT_EQ(lastRunMeasures().peakMemory, 4096);
    EXPECT_TRUE(lastRunDiagnostics().empty());
    EXPECT_EQ(lastRunResponse().status, 0);
    EXPECT_EQ(lastRunResponse().headers, "");
    EXPECT_EQ(lastRunResponse().errors, "");
    EXPECT_TRUE(canStopRun());
}

TEST(BridgeExtension, AnExtensionThatHandsOverBlocksFillsTheBufferInThemWithNothingLost)
{
    FakeBridge fake("block_extension");
    std::int32_t code = 5;
    // Ten bytes, a zero byte and a byte above 0x7f among them: blocks of 4, 4 and 2.
    const std::string output = executeScriptText("bytes:61 00 62 ff 63 64 65 66 67 68", code);
    EXPECT_EQ(output, std::string("a\0b\xff"
                                  "cdefgh",
                                  10));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fake.BlockCount(), 3) << "the output came in blocks, not byte by byte";
    EXPECT_EQ(outputBytesSoFar(), 10u);

    EXPECT_EQ(executeScriptFile("/tmp/b.php", code), "file:/tmp/b.php");
    EXPECT_EQ(fake.BlockCount(), 4);
    EXPECT_EQ(outputBytesSoFar(), 15u) << "each run counts from its own start";
}

TEST(BridgeExtension, UnloadingForgetsTheExtension)
{
    {
        FakeBridge fake("extension");
        EXPECT_TRUE(canStopRun());
    }
    EXPECT_FALSE(canStopRun());
    EXPECT_FALSE(stopRun());
}

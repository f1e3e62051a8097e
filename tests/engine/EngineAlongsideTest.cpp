// Runs beside the run in progress (the extension's version 7): a run that waits for
// one of its own requests has it answered beside it; a run beside carries no variables
// and leaves the ordinary runs' as they were; StopRun stops it too, and from its own
// callbacks stops it alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace {

using namespace zeltophp::test;

struct RunOfThread {
  int32_t code = 0;
  std::string out;
};

void keepBlock(void* context, const char* bytes, uint64_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
}

void noByte(int32_t) {}

// One run through ExecuteRun, its output in blocks into its own text: runs on
// several threads keep nothing in common.
// Stops the run at its first block, as the program does when the run's client has gone.
void stopAtOutput(void* context, const char* bytes, uint64_t length) {
  keepBlock(context, bytes, length);
  StopRun();
}

RunOfThread execute(const std::string& code, bool alongside, bool stop_at_output = false) {
  RunOfThread run;
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = code.c_str();
  request.out = noByte;
  request.context = &run.out;
  request.on_output = stop_at_output ? stopAtOutput : keepBlock;
  request.alongside = alongside ? 1 : 0;
  ZeltoRunResult result{};
  result.size = sizeof result;
  run.code = ExecuteRun(&request, &result);
  return run;
}

std::string phpText(const std::filesystem::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

TEST(EngineAlongside, ARunWaitingForAnotherHasItRunBesideIt) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "20000");
  TempDir dir;
  const std::filesystem::path started = dir.path() / "started", answered = dir.path() / "answered";
  // The first run waits for what only a second run can do.
  RunOfThread waiting;
  std::thread first([&] {
    waiting = execute("touch(" + phpText(started) + "); while (!file_exists(" + phpText(answered) +
                          ")) usleep(2000); echo 'the answer came';",
                      false);
  });
  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // An ordinary run is refused while the first is on; one beside it runs.
  const RunOfThread refused = execute("echo 'not run';", false);
  EXPECT_EQ(refused.code, ZELTOPHP_BUSY);
  const RunOfThread beside = execute("touch(" + phpText(answered) + "); echo 'beside';", true);
  first.join();
  EXPECT_EQ(beside.code, 0);
  EXPECT_EQ(beside.out, "beside");
  EXPECT_EQ(waiting.code, 0);
  EXPECT_EQ(waiting.out, "the answer came");
}

TEST(EngineAlongside, ARunBesideCarriesNoVariablesAndLeavesThoseOfTheOrdinaryRuns) {
  RegisterVariables("a=1");
  ASSERT_EQ(runCode("$_GET['b'] = 2; echo 'ordinary';").out, "ordinary");
  const std::string read_back = GetArray();
  RegisterVariables("c=3");
  const RunOfThread beside = execute("echo json_encode($_GET);", true);
  EXPECT_EQ(beside.out, "[]");
  EXPECT_EQ(GetArray(), read_back) << "the ordinary run's read-back is kept";
  EXPECT_EQ(runCode("echo json_encode($_GET);").out, R"({"c":"3"})") << "the variables wait for the next ordinary run";
}

TEST(EngineAlongside, StopRunStopsARunBeside) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "20000");
  std::atomic<bool> done{false};
  RunOfThread beside;
  std::thread runner([&] {
    beside = execute("echo 'before'; flush(); while (1);", true);
    done = true;
  });
  const auto start = std::chrono::steady_clock::now();
  int32_t said = 0;
  while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done && StopRun()) said = 1;
  }
  runner.join();
  EXPECT_EQ(said, 1);
  EXPECT_EQ(beside.code, ZELTOPHP_STOPPED);
  EXPECT_EQ(beside.out.rfind("before", 0), 0u) << beside.out;
  EXPECT_EQ(runCode("echo 'healthy';").out, "healthy");
}

TEST(EngineAlongside, AStopFromARunBesidesOwnOutputStopsItAlone) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "20000");
  TempDir dir;
  const std::filesystem::path started = dir.path() / "started", go = dir.path() / "go";
  RunOfThread ordinary;
  std::thread first([&] {
    ordinary = execute("touch(" + phpText(started) + "); while (!file_exists(" + phpText(go) +
                           ")) usleep(2000); echo 'ordinary done';",
                       false);
  });
  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const RunOfThread beside = execute("echo 'x'; flush(); while (1);", true, true);
  EXPECT_EQ(beside.code, ZELTOPHP_STOPPED);
  std::ofstream(go.string()) << "go";
  first.join();
  EXPECT_EQ(ordinary.code, 0) << ordinary.out;
  EXPECT_EQ(ordinary.out, "ordinary done");
}

}  // namespace

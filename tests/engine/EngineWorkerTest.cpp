// Page requests answered by workers (the extension's as_worker): one run child answers
// request after request, each with PHP's request state new, its output and standard
// error its own; a run that leaves a process behind, crashes or meets its limit ends
// its child as any run does; a run that is not a page's always has a child of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <cstring>
#include <string>
#include <thread>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace {

using namespace zeltophp::test;

struct PageRun {
  int32_t code = 0;
  std::string out;
  std::string errors;
};

void keepBlock(void* context, const char* bytes, uint64_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
}

void noByte(int32_t) {}

// A form's POST, or a GET with a cookie, as a page sends them.
struct Form {
  const char* method = "GET";
  const char* body = "";
  const char* cookie = "";
};

PageRun execute(const std::string& code, bool as_worker, const Form& form = Form()) {
  PageRun run;
  ZeltoRunRequest request{};
  request.method = form.method;
  request.content_type = *form.body ? "application/x-www-form-urlencoded" : "";
  request.body = form.body;
  request.body_length = strlen(form.body);
  request.cookie = form.cookie;
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = code.c_str();
  request.out = noByte;
  request.context = &run.out;
  request.on_output = keepBlock;
  request.as_worker = as_worker ? 1 : 0;
  ZeltoRunResult result{};
  result.size = sizeof result;
  run.code = ExecuteRun(&request, &result);
  if (result.errors) run.errors.assign(result.errors, result.errors_length);
  return run;
}

constexpr const char* kPid = "echo getmypid();";

TEST(EngineWorker, AnswersRequestAfterRequestEachWithItsOwnState) {
  execute(kPid, true);  // a worker made, if none waited
  const std::string worker = execute(kPid, true).out;
  const struct {
    const char* code;
    const char* out;
    const char* errors;
  } runs[] = {
      {"$GLOBALS['left'] = 1; function defined_once() {} echo 'first'; fwrite(STDERR, 'e1');", "first", "e1"},
      {"echo isset($left) ? 'kept' : 'new', function_exists('defined_once') ? ' kept' : ' new'; "
       "fwrite(STDERR, 'e2');",
       "new new", "e2"},
      {"static $n = 0; echo ++$n, ini_get('memory_limit');", "1128M", ""},
      {"ini_set('memory_limit', '64M'); header('X-A: 1'); echo 'set';", "set", ""},
      {"echo ini_get('memory_limit'), in_array('X-A: 1', headers_list()) ? ' kept' : ' new';", "128M new", ""},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.code);
    const PageRun run = execute(std::string(r.code) + " echo '|', getmypid();", true);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, std::string(r.out) + "|" + worker) << "answered by the same worker";
    EXPECT_EQ(run.errors, r.errors);
  }
  // The user's own run has a child of its own, and the worker still waits after it.
  EXPECT_NE(execute(kPid, false).out, worker);
  EXPECT_EQ(execute(kPid, true).out, worker);
}

TEST(EngineWorker, ARunThatLeavesAProcessCrashesOrMeetsItsLimitEndsItsWorker) {
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "3000");
  const struct {
    const char* what;
    const char* code;
    bool ends_worker;
  } runs[] = {
      {"a process left behind", "exec('sleep 30 >/dev/null 2>&1 &'); echo 'left';", true},
      {"a process that ended", "exec('true'); echo 'ran';", false},
      {"a crash", "posix_kill(getmypid(), SIGSEGV);", true},
      {"the wall-clock limit", "sleep(10);", true},
      {"memory", "ini_set('memory_limit', '-1'); $a = str_repeat('x', 8 << 30);", true},
      // As under php -S, whose one process answers on after a script's exit().
      {"exit", "exit(3);", false},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    const std::string worker = execute(kPid, true).out;
    execute(r.code, true);
    const PageRun next = execute(kPid, true);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(next.out != worker, r.ends_worker) << "worker " << worker << ", then " << next.out;
    EXPECT_EQ(execute("echo 'healthy';", true).out, "healthy");
  }
}

TEST(EngineWorker, WhatAWorkersRunLeftBehindEndsWithIt) {
  TempDir dir;
  const std::string pid_file = (dir.path() / "left").string();
  // Started the way a script leaves a process: in the background of a shell that ends.
  const PageRun left = execute("exec('sleep 30 >/dev/null 2>&1 & echo $! > " + pid_file + "'); echo 'left';", true);
  ASSERT_EQ(left.out, "left");
  std::ifstream file(pid_file);
  long pid = 0;
  ASSERT_TRUE(file >> pid);
  execute(kPid, true);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = kill(static_cast<pid_t>(pid), 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the process the run left behind lives on";
}

TEST(EngineWorker, AFormsRequestAndTheNextKeepTheirOwnInput) {
  const std::string worker = execute(kPid, true).out;
  const std::string show = "echo json_encode([$_SERVER['REQUEST_METHOD'], $_POST, $_COOKIE]), '|', getmypid();";
  EXPECT_EQ(execute(show, true, {"POST", "a=1&b=2", ""}).out, R"(["POST",{"a":"1","b":"2"},[]]|)" + worker);
  EXPECT_EQ(execute(show, true, {"GET", "", "c=3"}).out, R"(["GET",[],{"c":"3"}]|)" + worker);
  EXPECT_EQ(execute(show, true).out, R"(["GET",[],[]]|)" + worker);
}

}  // namespace

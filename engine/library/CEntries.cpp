// The library's C entries (zeltophp.h): the four of the contract and the extension,
// each a call on the one RunDispatcher; the extension's structs are read and filled
// only as far as the caller's size says.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "CompileChecker.h"
#include "Notices.h"
#include "RunDispatcher.h"
#include "RunOutput.h"
#include "RunRequestCopy.h"
#include "Wire.h"
#include "zeltophp.h"

namespace zeltophp {
namespace {

RunDispatcher& dispatcher() {
  // Lives until the library is unloaded; its HostLink then ends the host.
  static RunDispatcher d;
  return d;
}

CompileChecker& compileChecker() {
  // Apart from the dispatcher: a check never waits for its run.
  static CompileChecker c;
  return c;
}

// The dispatchers of the runs beside the one in progress, one per thread that runs one
// (so that its result's texts stay valid until that thread's next run), each with a host
// of its own; given back to the pool when its thread ends.
class AlongsideRuns {
 public:
  // The calling thread's dispatcher; null when ZELTOPHP_MOST_ALONGSIDE are taken.
  RunDispatcher* forThisThread() {
    thread_local Holder holder{this};
    if (holder.taken) return holder.taken;
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      holder.taken = idle_.back();
      idle_.pop_back();
    } else if (all_.size() < ZELTOPHP_MOST_ALONGSIDE) {
      all_.push_back(std::make_unique<RunDispatcher>(&dispatcher().privateFolder()));
      holder.taken = all_.back().get();
    }
    return holder.taken;
  }
  // Asks every run beside to stop; whether one was in progress.
  bool requestStop() {
    std::lock_guard lock(mu_);
    bool any = false;
    for (auto& d : all_) any = d->requestStop() || any;
    return any;
  }

 private:
  struct Holder {
    AlongsideRuns* pool;
    RunDispatcher* taken = nullptr;
    ~Holder() {
      if (!taken) return;
      std::lock_guard lock(pool->mu_);
      pool->idle_.push_back(taken);
    }
  };
  std::mutex mu_;
  std::vector<std::unique_ptr<RunDispatcher>> all_;  // their hosts end with them
  std::vector<RunDispatcher*> idle_;
};

// The run beside the ordinary one that this thread is in (its callbacks call here).
thread_local RunDispatcher* t_alongside = nullptr;

AlongsideRuns& alongsideRuns() {
  // Made after the one dispatcher, whose folder it shares, and so ended before it.
  dispatcher();
  static AlongsideRuns runs;
  return runs;
}

// The size a caller's result must have for the library to fill `field`.
#define ZELTOPHP_COVERS(field) (offsetof(ZeltoRunResult, field) + sizeof(ZeltoRunResult::field))

// Fills what the caller's size covers, a table or text with its count or
// length only when it covers both; nothing past it is written.
void fillResult(ZeltoRunResult& result, int32_t code, const RunReport& report) {
  const uint32_t size = result.size;
  result.code = code;
  if (size >= ZELTOPHP_COVERS(wall_time_ns)) result.wall_time_ns = report.wall_time_ns;
  if (size >= ZELTOPHP_COVERS(peak_memory)) result.peak_memory = report.peak_memory;
  if (size >= ZELTOPHP_COVERS(status)) result.status = report.status;
  if (size >= ZELTOPHP_COVERS(diagnostics)) {
    result.diagnostics_count = report.diagnostics_count;
    result.diagnostics = report.diagnostics;
  }
  if (size >= ZELTOPHP_COVERS(headers)) result.headers = report.headers;
  if (size >= ZELTOPHP_COVERS(errors_length)) {
    result.errors = report.errors;
    result.errors_length = report.errors_length;
  }
  if (size >= ZELTOPHP_COVERS(variables_as_sent)) result.variables_as_sent = report.variables_as_sent ? 1 : 0;
}

}  // namespace
}  // namespace zeltophp

extern "C" {

ZELTOPHP_API int32_t ExecutePHP(const char* path, OutputCharProc out_proc) {
  zeltophp::RunOutput out(out_proc);
  return zeltophp::dispatcher().run(zeltophp::wire::RunKind::File, path, out);
}

ZELTOPHP_API int32_t ExecuteCode(const char* code, OutputCharProc out_proc) {
  zeltophp::RunOutput out(out_proc);
  return zeltophp::dispatcher().run(zeltophp::wire::RunKind::Code, code, out);
}

ZELTOPHP_API void RegisterVariables(const char* vars) { zeltophp::dispatcher().registerVariables(vars); }

ZELTOPHP_API const char* GetArray(void) { return zeltophp::dispatcher().readBack(); }

ZELTOPHP_API int32_t ExecuteRun(const ZeltoRunRequest* request, ZeltoRunResult* result) {
  using zeltophp::wire::RunKind;
  constexpr uint32_t kRequestNeeds = offsetof(ZeltoRunRequest, out) + sizeof(OutputCharProc);
  bool result_ok = result && result->size >= ZELTOPHP_COVERS(code);
  zeltophp::RunReport report;
  if (!request || request->size < kRequestNeeds || !result_ok ||
      (request->kind != ZELTOPHP_RUN_CODE && request->kind != ZELTOPHP_RUN_FILE)) {
    if (result_ok) zeltophp::fillResult(*result, ZELTOPHP_BAD_ARGUMENT, report);
    // A caller that waits for the response hears that none comes.
    if (request && request->size >= kRequestNeeds)
      zeltophp::RunOutput(nullptr, zeltophp::responseCallbacks(request)).finish();
    return ZELTOPHP_BAD_ARGUMENT;
  }
  RunKind kind = request->kind == ZELTOPHP_RUN_FILE ? RunKind::File : RunKind::Code;
  zeltophp::RunOutput out(request->out, zeltophp::responseCallbacks(request));
  constexpr uint32_t kAlongsideNeeds = offsetof(ZeltoRunRequest, alongside) + sizeof(int32_t);
  zeltophp::RunDispatcher* runner = &zeltophp::dispatcher();
  if (request->size >= kAlongsideNeeds && request->alongside == 1) runner = zeltophp::alongsideRuns().forThisThread();
  if (!runner) {
    out.text(zeltophp::notice("Скрипт запущен рядом со слишком многими другими и не выполнен"));
    out.finish();
    zeltophp::fillResult(*result, ZELTOPHP_BUSY, report);
    return ZELTOPHP_BUSY;
  }
  // A stop asked from this run's own callbacks is for this run alone.
  zeltophp::RunDispatcher* const outer = zeltophp::t_alongside;
  if (runner != &zeltophp::dispatcher()) zeltophp::t_alongside = runner;
  int32_t code = runner->run(kind, request->text, out, &report, request);
  zeltophp::t_alongside = outer;
  zeltophp::fillResult(*result, code, report);
  return code;
}

ZELTOPHP_API int32_t StartEngine(void) { return zeltophp::dispatcher().startHost() ? 1 : 0; }

ZELTOPHP_API int32_t CompileOnly(const ZeltoRunRequest* request, ZeltoRunResult* result) {
  constexpr uint32_t kRequestNeeds = offsetof(ZeltoRunRequest, out) + sizeof(OutputCharProc);
  constexpr uint32_t kNamedNeeds = offsetof(ZeltoRunRequest, code_is_file) + sizeof(int32_t);
  const bool result_ok = result && result->size >= ZELTOPHP_COVERS(code);
  zeltophp::RunReport report;
  if (!request || request->size < kRequestNeeds || !result_ok || !request->text ||
      (request->kind != ZELTOPHP_RUN_CODE && request->kind != ZELTOPHP_RUN_FILE)) {
    if (result_ok) zeltophp::fillResult(*result, ZELTOPHP_BAD_ARGUMENT, report);
    return ZELTOPHP_BAD_ARGUMENT;
  }
  zeltophp::wire::Request wanted;
  wanted.kind = request->kind == ZELTOPHP_RUN_FILE ? zeltophp::wire::RunKind::File : zeltophp::wire::RunKind::Code;
  wanted.text = request->text;
  if (request->size >= kNamedNeeds) {
    if (request->script_file) wanted.script_file = request->script_file;
    wanted.code_is_file = request->code_is_file == 1 ? 1 : 0;
  }
  // A relative file or script name is the caller's, as a run takes it.
  if (char* cwd = getcwd(nullptr, 0)) {
    wanted.cwd = cwd;
    free(cwd);
  }
  const zeltophp::CompileChecker::Outcome outcome = zeltophp::compileChecker().check(wanted);
  report.wall_time_ns = outcome.wall_time_ns;
  report.diagnostics = outcome.diagnostics;
  report.diagnostics_count = outcome.diagnostics_count;
  zeltophp::fillResult(*result, outcome.code, report);
  return outcome.code;
}

ZELTOPHP_API int32_t StopRun(void) {
  // From the callbacks of a run beside the ordinary one (its client has gone): that run.
  if (zeltophp::t_alongside) return zeltophp::t_alongside->requestStop() ? 1 : 0;
  const bool ordinary = zeltophp::dispatcher().requestStop();
  const bool alongside = zeltophp::alongsideRuns().requestStop();
  return ordinary || alongside ? 1 : 0;
}

}  // extern "C"

// The library's C entries (zeltophp.h): the four of the contract and the extension,
// each a call on the one RunDispatcher; the extension's structs are read and filled
// only as far as the caller's size says.
#include <cstddef>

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
  int32_t code = zeltophp::dispatcher().run(kind, request->text, out, &report, request);
  zeltophp::fillResult(*result, code, report);
  return code;
}

ZELTOPHP_API int32_t StartEngine(void) { return zeltophp::dispatcher().startHost() ? 1 : 0; }

ZELTOPHP_API int32_t StopRun(void) { return zeltophp::dispatcher().requestStop() ? 1 : 0; }

}  // extern "C"

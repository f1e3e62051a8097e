// The library's compile checks (CompileOnly): a text compiled by the engine without
// running a line of it, on a host of their own (started with
// wire::kCompileChecksArgument, again after it died or its settings files changed),
// so that a check never waits for a run, nor a run for a check: the runs'
// one-at-a-time dispatcher and its hosts know nothing of them.
#ifndef ZELTOPHP_LIBRARY_COMPILE_CHECKER_H
#define ZELTOPHP_LIBRARY_COMPILE_CHECKER_H

#include <cstdint>
#include <mutex>
#include <string>

#include "DiagnosticsTable.h"
#include "HostLink.h"
#include "SettingsFileWatch.h"
#include "Wire.h"

namespace zeltophp {

class CompileChecker {
 public:
  CompileChecker();

  // What a check found: the code (0: compiles, 255: PHP reported an error that
  // ends a script, else a negative ZELTOPHP_* code) and the diagnostics, valid
  // until the next check.
  struct Outcome {
    int32_t code = 0;
    int64_t wall_time_ns = 0;
    const ZeltoPhpDiagnostic* diagnostics = DiagnosticsTable::none();
    int32_t diagnostics_count = 0;
  };

  // Compiles `request`'s text (kind, text, script_file, code_is_file, cwd) and
  // waits for the answer. Checks from several threads go one at a time; any
  // thread, while a run is in progress too.
  Outcome check(const wire::Request& request);

 private:
  int32_t checkLocked(const wire::Request& request);
  int32_t awaitChecked(uint32_t id);

  std::mutex mu_;
  HostLink host_;
  SettingsFileWatch settings_;
  DiagnosticsTable table_;
  uint32_t last_id_ = 0;
};

}  // namespace zeltophp

#endif

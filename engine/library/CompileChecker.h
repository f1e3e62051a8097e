// The library's compile checks (CompileOnly): a text compiled by the engine without
// running a line of it, on a host of their own (started with
// wire::kCompileChecksArgument, again after it died or its settings files changed),
// so that a check never waits for a run, nor a run for a check: the runs'
// one-at-a-time dispatcher and its hosts know nothing of them. A check asked for
// while another thread's is in progress replaces it: the host ends that one, whose
// caller gets ZELTOPHP_STOPPED.
#ifndef ZELTOPHP_LIBRARY_COMPILE_CHECKER_H
#define ZELTOPHP_LIBRARY_COMPILE_CHECKER_H

#include <sys/types.h>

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
  // until the next check on the same thread.
  struct Outcome {
    int32_t code = 0;
    int64_t wall_time_ns = 0;
    const ZeltoPhpDiagnostic* diagnostics = DiagnosticsTable::none();
    int32_t diagnostics_count = 0;
  };

  // Compiles `request`'s text (kind, text, script_file, code_is_file, cwd) and
  // waits for the answer; any thread, while a run is in progress too. A check of
  // another thread still in progress is ended by this one.
  Outcome check(const wire::Request& request);

 private:
  // Where a check was sent: its number and the link's socket it was sent on (a
  // descriptor of the check's own, so that a new host started meanwhile leaves it
  // valid), and which host that was.
  struct Sent {
    uint32_t id = 0;
    int sock = -1;
    pid_t host = -1;  // none: no host could be started
  };
  bool send(const std::string& body, int body_fd, Sent& sent);
  int32_t awaitChecked(const Sent& sent, DiagnosticsTable& table);
  void dropHost(pid_t host);

  std::mutex send_mu_;  // the host link, and a check's sending
  HostLink host_;
  SettingsFileWatch settings_;
  uint32_t last_id_ = 0;
  std::mutex read_mu_;  // one reader of the answers at a time
};

}  // namespace zeltophp

#endif

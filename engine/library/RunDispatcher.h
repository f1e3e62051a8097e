// The library's runs: one at a time, each handed to a spare child of the engine host
// (started when there is none, or again after it died or its settings file changed),
// its output streamed back (OutputPump) and its end made into the entry's code, with
// a notice for an end that is not the script's. The variables carried into the next
// run and read back from the last one live here too.
#ifndef ZELTOPHP_LIBRARY_RUN_DISPATCHER_H
#define ZELTOPHP_LIBRARY_RUN_DISPATCHER_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "DiagnosticsTable.h"
#include "HostLink.h"
#include "OutputPump.h"
#include "RunOutput.h"
#include "RunRequestCopy.h"
#include "SettingsFileWatch.h"
#include "Wire.h"
#include "zeltophp.h"

namespace zeltophp {

// What the extension's result reports besides the code. The texts and the
// table point into the dispatcher's copy of the run, or at static empties.
struct RunReport {
  int64_t wall_time_ns = 0;
  int64_t peak_memory = -1;
  int32_t status = 0;
  int32_t diagnostics_count = 0;
  const ZeltoPhpDiagnostic* diagnostics = DiagnosticsTable::none();
  const char* headers = "";
  const char* errors = "";
  uint64_t errors_length = 0;
  bool variables_as_sent = false;  // the run left $_GET as its variables made it
};

class RunDispatcher {
 public:
  // `shared`: the sessions and uploads folder of another dispatcher whose runs this one's
  // run beside (it outlives this one); none: a folder of its own.
  explicit RunDispatcher(PrivateFolder* shared = nullptr);
  ~RunDispatcher();
  RunDispatcher(const RunDispatcher&) = delete;
  RunDispatcher& operator=(const RunDispatcher&) = delete;

  // One run; the code the entry returns (PHP's exit status 0..255, or a ZELTOPHP_*
  // code with its notice in `out`). Refused with ZELTOPHP_BUSY while another run is in
  // progress on any thread, this one included (from the output callback).
  // `report`, when given, is filled before the dispatcher is let go: another
  // thread's run cannot change what it points to until that run starts.
  // `web`: the extension's request, whose web request (versions 3 and 4) the run answers.
  int32_t run(wire::RunKind kind, const char* text, RunOutput& out, RunReport* report = nullptr,
              const ZeltoRunRequest* web = nullptr);
  // The variables of the next run (RegisterVariables); ignored during a run.
  void registerVariables(const char* vars);
  // The read-back text of the last run (GetArray); "" during a run.
  const char* readBack();
  // Starts the engine host without waiting for it (StartEngine), so that it starts
  // its engine while the caller does other work; the next run waits for it. False
  // during a run, or when no host could be started.
  bool startHost();
  // Any thread: asks the run in progress to stop. False when none is.
  bool requestStop();
  // The sessions and uploads folder of its runs.
  PrivateFolder& privateFolder() { return private_folder_; }

 private:
  int32_t runLocked(wire::RunKind kind, const char* text, RunOutput& out, const ZeltoRunRequest* web);
  // Makes the user's settings file of an installed copy (once), and ends the hosts
  // when a settings file changed since they started (the next run starts a new one).
  void dropHostsOfOldSettings();
  void beginStoppable();
  void endStoppable();
  bool sendRun(HostLink& host, const std::string& body, int body_fd, uint32_t limit_ms, bool as_worker,
               HostLink::Spare& spare, std::string& why);
  int32_t finishDone(const std::string& result, std::string& variables, RunOutput& out, bool& serves_again);
  static int32_t finishHostEnd(const wire::EndMsg& end, uint32_t limit_ms, RunOutput& out);

  std::mutex mu_;
  HostLink host_;
  // Debug runs go to a host of their own, which loads the step debugger; it is kept
  // for the next debug run with the same client, and ordinary runs never use it.
  HostLink debug_host_;
  pid_t run_pid_ = -1;     // the child that has the current run
  std::string variables_;  // RegisterVariables' text, as it came
  PrivateFolder own_folder_;
  PrivateFolder& private_folder_;  // sessions and uploads of this program's runs
  std::string read_back_;
  // The variables text of the last run when it left $_GET as they made it: its
  // read-back text is made of it when asked for (GetArray), not carried back.
  std::string read_back_of_sent_;
  bool read_back_pending_ = false;
  DiagnosticsTable diagnostics_;  // of the last run
  int64_t peak_memory_ = -1;      // of the current run, once its Result came

  // Stopping: any thread may ask while a run is in progress (under stop_mu_,
  // never under mu_, which the run holds); the eventfd wakes the run's wait.
  std::mutex stop_mu_;
  bool in_run_ = false;
  std::atomic<bool> stop_requested_{false};
  int stop_fd_ = -1;
  OutputPump pump_;

  int32_t status_ = 0;
  std::string headers_;
  std::string errors_;
  SettingsFileWatch settings_;     // as the running host read them
  std::string user_settings_for_;  // the host whose user's settings file was made if missing

  // The boundaries of the current run (RunPhases.h), written after each run to
  // phases_fd_ when ZELTOPHP_PHASES_FD names one (the engine's benchmark); -1: not.
  wire::RunPhases phases_;
  int phases_fd_ = -1;
  void reportPhases();
};

}  // namespace zeltophp

#endif

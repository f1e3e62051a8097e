// Where a run's time goes: a CLOCK_MONOTONIC time (Clock.h's nowNs) taken at each
// boundary of a run's way, from the spare made ahead of it to the library's return,
// in one small fixed table. The host's times reach the child it forks with its
// memory, the child's travel back in the run's Result, and the library adds its own.
// Taking a time is one clock read into the table, so the table is always filled;
// only a caller who asks (the library's ZELTOPHP_PHASES_FD, which the engine's
// benchmark sets) gets it written out after each run.
#ifndef ZELTOPHP_WIRE_RUN_PHASES_H
#define ZELTOPHP_WIRE_RUN_PHASES_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "Clock.h"

namespace zeltophp::wire {

// The boundaries, in the order a run passes them. Those of the spare come before
// the run (the child waits as a spare in between); a boundary not passed stays 0.
enum class Phase : uint32_t {
  // The spare, made ahead by the host, which forks it from the round it woke for.
  HostWoke,             // the host's poll returned in the round that forks the spare
  ForkCalled,           // the host calls fork()
  ChildStarted,         // the child's first step after fork()
  ChildRequestStarted,  // PHP's request started ahead ($_SERVER made, pages touched)
  ChildWaiting,         // the standard streams made: the spare waits for its run
  // The run.
  LibraryEntered,      // the library holds its lock: the run is this caller's
  RequestEncoded,      // the run's Request is made and encoded
  SpareTaken,          // the settings file looked at, a spare taken
  RunSent,             // the Run message is on the spare's socket
  ChildTookRun,        // the child has received it
  RequestDecoded,      // Started written, the Request decoded, its folder entered
  ScriptStarting,      // the run's $_SERVER, sessions, diagnostics and $_GET made
  ScriptDone,          // the script returned (or bailed out)
  RequestShutDown,     // $_GET read back, PHP's request shut down
  ResultReady,         // diagnostics, response and standard error taken: the Result is encoded next
  LibraryHeardResult,  // the library has the Result and the rest of the output
  LibraryReturning,    // the run's report is made: the entry returns
  Count
};

constexpr size_t kPhaseCount = static_cast<size_t>(Phase::Count);

// Whether the run child (or the host before it forked the child) passes `p`: those
// boundaries travel in the run's Result.
constexpr bool passedInChild(Phase p) {
  return p <= Phase::ChildWaiting || (p >= Phase::ChildTookRun && p <= Phase::ResultReady);
}

struct RunPhases {
  std::array<int64_t, kPhaseCount> ns{};

  void stamp(Phase p) { ns[static_cast<size_t>(p)] = nowNs(); }
  int64_t at(Phase p) const { return ns[static_cast<size_t>(p)]; }
  // The child's boundaries from `child` (as its Result carried them), the library's kept.
  void takeChildPhases(const RunPhases& child) {
    for (size_t i = 0; i < kPhaseCount; ++i)
      if (passedInChild(static_cast<Phase>(i))) ns[i] = child.ns[i];
  }
};

}  // namespace zeltophp::wire

#endif

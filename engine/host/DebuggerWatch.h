// Whether a step debugger holds a run. Xdebug connected to a DBGp client pauses
// the script at its breakpoints for as long as the user looks: the run's
// wall-clock limit must not end it meanwhile. A thread of the run child asks
// Xdebug (when loaded) every kDebuggerPollMs whether its connection is up and
// writes the time into a page the host shares with that child, which the host
// reads when the run's deadline comes.
#ifndef ZELTOPHP_HOST_DEBUGGER_WATCH_H
#define ZELTOPHP_HOST_DEBUGGER_WATCH_H

#include <atomic>
#include <cstdint>

namespace zeltophp::host {

constexpr int64_t kDebuggerPollMs = 100;

// One page shared by the host and one run child (MAP_SHARED, made before the fork).
struct SharedRunPage {
  // The one clock (Clock.h) when the child last saw a debugger connected; 0: never.
  std::atomic<int64_t> debugger_seen_ms{0};
};

// A new page for a child about to be forked; null when none could be made.
SharedRunPage* makeSharedRunPage();
void freeSharedRunPage(SharedRunPage* page);

// In the host, once PHP's module start-up has loaded the extensions and before
// any run child is forked: looks Xdebug's connection test up. The search of every
// loaded library for a name none has costs each run child that would make it
// hundreds of microseconds; made here once, the children inherit its answer.
void findDebuggerConnectionTest();

// In the run child, once its PHP request runs: starts the watching thread when
// Xdebug is loaded (nothing otherwise). The thread ends with the process. Without
// findDebuggerConnectionTest before the fork, the child looks the test up itself.
void watchDebugger(SharedRunPage* page);

}  // namespace zeltophp::host

#endif

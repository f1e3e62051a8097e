#include "DebuggerWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>

#include <new>

#include "Clock.h"

namespace zeltophp::host {
namespace {

// Xdebug's own test of its DBGp connection (exported by xdebug.so, which PHP loads
// with RTLD_GLOBAL): true while a client is connected to this process.
using ConnectionActive = int (*)();

struct Watch {
  SharedRunPage* page;
  ConnectionActive active;
};

void* watchLoop(void* arg) {
  const Watch watch = *static_cast<Watch*>(arg);
  delete static_cast<Watch*>(arg);
  const timespec pause{0, kDebuggerPollMs * 1000000};
  for (;;) {
    // It reads one flag of Xdebug's; the run's own thread is blocked on the
    // connection (a breakpoint) or runs on, unaffected.
    if (watch.active()) watch.page->debugger_seen_ms.store(nowMs(), std::memory_order_relaxed);
    nanosleep(&pause, nullptr);
  }
  return nullptr;
}

// Xdebug's test as findDebuggerConnectionTest found it (null: no Xdebug), once
// `connection_test_found`.
ConnectionActive connection_test = nullptr;
bool connection_test_found = false;

ConnectionActive lookUpConnectionTest() {
  return reinterpret_cast<ConnectionActive>(dlsym(RTLD_DEFAULT, "xdebug_is_debug_connection_active"));
}

}  // namespace

void findDebuggerConnectionTest() {
  connection_test = lookUpConnectionTest();
  connection_test_found = true;
}

SharedRunPage* makeSharedRunPage() {
  void* mem = mmap(nullptr, sizeof(SharedRunPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  return new (mem) SharedRunPage;
}

void freeSharedRunPage(SharedRunPage* page) {
  if (page) munmap(page, sizeof(SharedRunPage));
}

void watchDebugger(SharedRunPage* page) {
  if (!page) return;
  const ConnectionActive active = connection_test_found ? connection_test : lookUpConnectionTest();
  if (!active) return;
  Watch* watch = new (std::nothrow) Watch{page, active};
  if (!watch) return;
  // PHP's timers and the stop are the run thread's signals, not this one's.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attr, watchLoop, watch) != 0) delete watch;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace zeltophp::host

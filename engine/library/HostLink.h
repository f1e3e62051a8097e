// The library's connection to its engine host process.
#ifndef ZELTOPHP_LIBRARY_HOST_LINK_H
#define ZELTOPHP_LIBRARY_HOST_LINK_H

#include <sys/types.h>

#include <deque>
#include <string>
#include <utility>

#include "DebugClient.h"
#include "Wire.h"

namespace zeltophp {

class HostLink {
 public:
  HostLink() = default;
  // A link whose hosts are started with `argument` (wire::kCompileChecksArgument: a
  // host for compile checks, which sends no spares).
  explicit HostLink(std::string argument) : argument_(std::move(argument)) {}
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;
  // Ends the host (it takes its run children with it) and reaps it.
  ~HostLink();

  // Makes sure a host is running and has started its engine: starts one when
  // there is none or the last one died. False, with the reason, when no host
  // could be started.
  bool ensure(std::string& why);

  // Starts a host when there is none, without waiting for it to start its engine:
  // the next ensure() waits for that. False, with the reason, when none could be
  // started.
  bool start(std::string& why);

  // Ends and reaps the host after it failed or stopped answering; the next
  // ensure() starts a new one.
  void drop();

  int control() const { return ctl_; }
  // The running host's process id; -1 without one.
  pid_t pid() const { return pid_; }

  // The step debugger this link's hosts connect their runs to (none: an ordinary
  // host, the default). A different one ends the running host; the next ensure()
  // starts one for it.
  void setDebugClient(const DebugClient& client);
  const DebugClient& debugClient() const { return client_; }

  // A child of the host, forked ahead and waiting for a run on `sock`; its
  // output comes in the pipe `out` (read end, non-blocking).
  struct Spare {
    pid_t pid = -1;
    int sock = -1;  // owned by the taker, as is `out`
    int out = -1;
  };

  // The oldest spare the host has sent, waiting for one if none is there
  // yet. False, with the reason, when the host is gone or sends none.
  // `at_once`: the oldest one at hand, before reading what the host sent
  // since (which may say that it died).
  bool takeSpare(Spare& spare, std::string& why, bool at_once);

  // Workers: children that answered a page's request and wait on their socket for
  // another (the host counts them among its spares, but only the library's page
  // requests go to them). At most kMostWorkers are kept; one more is let go (it ends).
  static constexpr size_t kMostWorkers = 2;
  void keepWorker(const Spare& worker);
  // The worker that served last; false when none waits.
  bool takeWorker(Spare& worker);

  // What one message from the host was.
  enum class Heard { Spare, End, Gone };
  // Reads one message (blocking): a spare is queued, an End is given back
  // (for the caller to match against its child), a closed socket is Gone.
  Heard hear(wire::EndMsg& end);

  // Where the host is looked for: $ZELTOPHP_HOST, else "zeltophp-host" in the
  // folder that holds this library.
  static std::string hostPath();

 private:
  // A host is there and has not ended (its Ready may still be on its way).
  bool isRunning();
  bool spawn(std::string& why);
  bool awaitReady(std::string& why);

  void dropSpare(pid_t pid);

  std::string argument_;
  int ctl_ = -1;
  pid_t pid_ = -1;
  bool starting_ = false;  // started by start(): its Ready not read yet
  DebugClient client_;
  std::deque<Spare> spares_;
  std::deque<Spare> workers_;
};

}  // namespace zeltophp

#endif

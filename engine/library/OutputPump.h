// The library's side of a run in progress: the run child's output streamed from its
// pipe to the run's output as it arrives, its Response and Result taken from its
// socket, the host's End for it, and a stop asked for on another thread passed on to
// the host.
#ifndef ZELTOPHP_LIBRARY_OUTPUT_PUMP_H
#define ZELTOPHP_LIBRARY_OUTPUT_PUMP_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "HostLink.h"
#include "RunOutput.h"
#include "Wire.h"

namespace zeltophp {

// How a run ended, as the library saw it. StopUnanswered: the host did not
// end the child in time after a Stop.
struct RunEnd {
  enum How { Done, HostEnd, HostLost, StopUnanswered } how = HostLost;
  wire::EndMsg end;  // for HostEnd
};

// The run child a run was handed to: its output pipe (read end, non-blocking) and
// its socket.
struct RunChannels {
  int out_fd = -1;
  int sock = -1;
  pid_t pid = -1;
};

class OutputPump {
 public:
  // `stop_fd`: an eventfd that becomes readable when the run is to stop; it outlives
  // the pump.
  explicit OutputPump(int stop_fd) : stop_fd_(stop_fd) {}
  OutputPump(const OutputPump&) = delete;
  OutputPump& operator=(const OutputPump&) = delete;

  // Streams output of a child of `host` until the child's Result (kept in `result`) or the host's End for
  // this run; gives up as HostLost once `limit_ms` and the host's grace have passed
  // without either. The output received so far has been delivered however the run
  // ended.
  RunEnd pump(HostLink& host, const RunChannels& run, uint32_t limit_ms, RunOutput& out, std::string& result);

 private:
  int stop_fd_;
  std::unique_ptr<char[]> buf_;  // output is read into it, kChunk bytes
};

}  // namespace zeltophp

#endif

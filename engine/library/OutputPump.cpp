#include "OutputPump.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Clock.h"

namespace zeltophp {
namespace {

// The host enforces the wall-clock limit; the library gives it this much longer
// before it takes the host for hung.
constexpr int kHostGraceMs = 5000;
// After a Stop, how long the host may take to say the child is gone before it
// is taken for hung (it answers within a millisecond or so).
constexpr int kStopGraceMs = 2000;
constexpr size_t kChunk = 1024 * 1024;
constexpr size_t kSmallRead = 64 * 1024;
constexpr long kTrickleWaitNs = 200 * 1000;
constexpr long kFirstOutputWaitNs = 1000 * 1000;

// Delivers what is queued in the output pipe now, and no more: a program the
// script left running may hold the pipe's other end and keep writing.
void drainQueued(int out_fd, RunOutput& out) {
  int queued = 0;
  if (ioctl(out_fd, FIONREAD, &queued) != 0) return;
  char buf[65536];
  while (queued > 0) {
    ssize_t n = read(out_fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(queued)));
    if (n <= 0) break;
    out.run(buf, static_cast<size_t>(n));
    queued -= static_cast<int>(n);
  }
}

}  // namespace

RunEnd OutputPump::pump(HostLink& host, const RunChannels& run, uint32_t limit_ms, RunOutput& out,
                        std::string& result) {
  const int out_fd = run.out_fd, sock = run.sock;
  if (!buf_) buf_.reset(new char[kChunk]);
  char* buf = buf_.get();
  int64_t give_up = nowMs() + limit_ms + kHostGraceMs;
  bool out_open = true, done_open = true;
  // A script printing in small pieces would wake us for each of them; after
  // a small read, let the pipe fill for a moment (the end of the run still
  // wakes us at once), so that one read takes many pieces. So too at the
  // start: most runs are short, and their output comes with their end in
  // one wake-up instead of two.
  // News from the host (a spare, an End of another child) does not end
  // such a wait.
  bool trickle = true;
  int64_t trickle_until = nowNs() + kFirstOutputWaitNs;
  bool stopping = false;
  for (;;) {
    timespec wait;
    if (trickle) {
      int64_t left = std::max<int64_t>(0, trickle_until - nowNs());
      wait = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    } else {
      int64_t left = std::max<int64_t>(0, give_up - nowMs());
      wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    }
    pollfd fds[4] = {{done_open ? sock : -1, POLLIN, 0},
                     {host.control(), POLLIN, 0},
                     {out_open && !trickle ? out_fd : -1, POLLIN, 0},
                     {stopping ? -1 : stop_fd_, POLLIN, 0}};
    int r = ppoll(fds, 4, &wait, nullptr);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && !trickle) {
      if (!stopping) return {};
      drainQueued(out_fd, out);
      return {RunEnd::StopUnanswered, {}};
    }
    if (fds[3].revents) {
      // Stop: the host ends the child and says so in an End, as for a
      // timeout. Until then the run goes on as before (its Result may be on
      // its way already).
      uint64_t count;
      if (read(stop_fd_, &count, sizeof count) < 0) {
        // Another wake-up read it; the stop stands.
      }
      stopping = true;
      wire::StopMsg stop;
      stop.pid = run.pid;
      give_up = nowMs() + kStopGraceMs;
      trickle = false;
      if (!wire::sendWithFds(host.control(), &stop, sizeof stop, nullptr, 0)) give_up = nowMs();
    }
    bool read_out = fds[2].revents || (trickle && out_open && r == 0);
    if (r == 0) trickle = false;
    if (read_out) {
      ssize_t n = read(out_fd, buf, kChunk);
      trickle = n > 0 && static_cast<size_t>(n) < kSmallRead;
      if (trickle) trickle_until = nowNs() + kTrickleWaitNs;
      if (n > 0) {
        out.run(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        out_open = false;
      }
    }
    if (fds[0].revents) {
      wire::ResultMsg head;
      long n = wire::recvBody(sock, &head, sizeof head, result);
      if (n >= static_cast<long>(sizeof head) && head.type == wire::MsgType::Response) {
        // PHP sent the headers: the child sent them before the body's first
        // byte, so whatever the pipe held so far follows them.
        wire::ResponseMsg response;
        std::memcpy(static_cast<void*>(&response), &head, sizeof response);
        out.respond(response.status, result);
        result.clear();
      } else if (n > 0) {
        // A message that is no Result is taken as a run without its result.
        if (n < static_cast<long>(sizeof head) || head.type != wire::MsgType::Result) result.clear();
        drainQueued(out_fd, out);  // the child wrote all its output before its result
        return {RunEnd::Done, {}};
      } else {
        done_open = false;  // the child is gone without finishing: the host says why
      }
    }
    if (fds[1].revents) {
      RunEnd end{RunEnd::HostEnd, {}};
      HostLink::Heard heard = host.hear(end.end);
      // The host put the run's deadline off: it is alive, the run goes on.
      if (heard == HostLink::Heard::End && end.end.pid == run.pid && end.end.kind == wire::EndKind::Held) {
        if (!stopping) give_up = nowMs() + limit_ms + kHostGraceMs;
        continue;
      }
      if (heard == HostLink::Heard::Gone || (heard == HostLink::Heard::End && end.end.pid == run.pid)) {
        drainQueued(out_fd, out);  // the child is gone: all its output is queued
        if (heard == HostLink::Heard::Gone) end.how = RunEnd::HostLost;
        return end;
      }
    }
  }
}

}  // namespace zeltophp

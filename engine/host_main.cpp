// zeltophp-host: the engine host the bridge library starts. Single-threaded.
// PHP's module start-up happens once here; each run is one forked child doing
// one request and exiting, so every run starts from the same clean engine and
// a crash, exit() or runaway script ends only that child. Spare children are
// forked ahead, their requests started, so that a run never waits for fork().
//
// fd 3 is the control socket to the library (see wire.h); fd 0 is /dev/null.
// The host ends when the control socket closes (the library's process ended
// or let go of it), taking its children with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "host_engine.h"
#include "wire.h"

namespace zeltophp::host {
namespace {

using wire::EndKind;
constexpr int kCtl = wire::kHostControlFd;

struct Child {
  uint32_t run_id = 0;
  pid_t pid = -1;
  int pidfd = -1;  // readable once the child has ended
  int sock = -1;   // the child's private socket (host side)
  explicit operator bool() const { return pid > 0; }
};

int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

[[noreturn]] void childMain(int sock);

// Forks a child that waits on its private socket for the run it is given.
Child forkChild() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return {};
  pid_t host = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(sv[0]);
    close(sv[1]);
    return {};
  }
  if (pid == 0) {
    // Dies with the host even mid-run; the host is single-threaded, so the
    // parent-death signal cannot be set off by some other thread ending.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != host) _exit(0);
    close(sv[0]);
    childMain(sv[1]);
  }
  close(sv[1]);
  Child c;
  c.pid = pid;
  c.sock = sv[0];
  c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return c;
}

int reap(Child& c) {
  int status = 0;
  while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  closeFd(c.pidfd);
  closeFd(c.sock);
  c.pid = -1;
  return status;
}

void killAndReap(Child& c) {
  if (!c) return;
  kill(c.pid, SIGKILL);
  reap(c);
}

void sendEnd(uint32_t run_id, EndKind kind, int32_t value) {
  wire::EndMsg m;
  m.run_id = run_id;
  m.kind = kind;
  m.value = value;
  wire::sendWithFds(kCtl, &m, sizeof m, nullptr, 0);
}

// The run child: takes its descriptors, runs the request, writes the result
// over the request, answers one byte, and ends without PHP's module shutdown.
[[noreturn]] void childMain(int sock) {
  // Keep only stdin, stderr and the private socket: the control socket and
  // other children's sockets must not outlive the host through this child.
  if (sock != 4) {
    dup2(sock, 4);
    sock = 4;
  }
  close(kCtl);
  close_range(5, ~0U, 0);
  fcntl(sock, F_SETFD, FD_CLOEXEC);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // a crashing script leaves no core files

  bool started = startRequest();
  wire::RunMsg msg;
  int fds[wire::kRunFds];
  long n = wire::recvWithFds(sock, &msg, sizeof msg, fds, wire::kRunFds);
  if (n != sizeof msg || fds[0] < 0 || fds[1] < 0 || fds[2] < 0) _exit(0);  // host gone
  int out = fds[0], memfd = fds[1], done_fd = fds[2];
  dup2(out, STDOUT_FILENO);  // without close-on-exec: programs the script starts print too
  close(out);

  auto bytes = wire::readAll(memfd);
  auto request = bytes ? wire::decodeRequest(*bytes) : std::nullopt;
  if (!request) _exit(120);
  if (!started) _exit(123);
  if (!request->cwd.empty() && chdir(request->cwd.c_str()) != 0) {
    // The folder went away: the run starts wherever the host is.
  }
  wire::Result result = runRequest(*request);
  if (!wire::writeAll(memfd, wire::encode(result))) _exit(121);
  // The host hears first, so that it has retired this child before the
  // library, woken by the done byte, can send the next run.
  char done = 1;
  send(sock, &done, 1, MSG_NOSIGNAL);
  if (write(done_fd, &done, 1) != 1) _exit(122);
  _exit(0);
}

class Host {
 public:
  [[noreturn]] void loop() {
    for (;;) {
      // One fork per round, so that a run that comes in meanwhile is not
      // kept waiting behind several.
      bool fork_more = false;
      if (spares_.size() < kSpares && !fork_failed_) {
        Child c = forkChild();
        fork_failed_ = !c;
        if (c) spares_.push_back(c);
        fork_more = c && spares_.size() < kSpares;
      }
      std::vector<pollfd> fds;
      fds.push_back({kCtl, POLLIN, 0});
      std::vector<std::pair<pid_t, size_t>> polled_spares;
      for (auto& c : spares_) polled_spares.emplace_back(c.pid, add(fds, c.pidfd));
      size_t sock_at = active_ ? add(fds, active_.sock) : npos;
      size_t pid_at = active_ ? add(fds, active_.pidfd) : npos;
      size_t exiting_from = fds.size();
      size_t exiting_polled = exiting_.size();
      for (auto& c : exiting_) add(fds, c.pidfd);
      int timeout = fork_more ? 0 : -1;
      if (active_ && !fork_more) timeout = static_cast<int>(std::max<int64_t>(0, deadline_ - nowMs()));
      int r = poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno == EINTR) continue;
      // onControl may retire the polled children and start new ones: the
      // poll results belong only to the children that were polled.
      pid_t polled_active = active_.pid;
      if (fds[0].revents) onControl();
      if (active_ && active_.pid == polled_active) watchActive(fds, sock_at, pid_at);
      reapDeadSpares(fds, polled_spares);
      reapExiting(fds, exiting_from, exiting_polled);
    }
  }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  static size_t add(std::vector<pollfd>& fds, int fd) {
    if (fd < 0) return npos;
    fds.push_back({fd, POLLIN, 0});
    return fds.size() - 1;
  }

  [[noreturn]] void shutdown() {
    killAndReap(active_);
    for (auto& c : spares_) killAndReap(c);
    for (auto& c : exiting_) killAndReap(c);
    _exit(0);
  }

  void onControl() {
    wire::RunMsg msg;
    int fds[wire::kRunFds];
    long n = wire::recvWithFds(kCtl, &msg, sizeof msg, fds, wire::kRunFds);
    if (n <= 0) shutdown();
    bool complete = fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0;
    if (n == sizeof msg && msg.type == wire::MsgType::Run && complete) {
      // The last child told us it was done before the library could know;
      // one still running belongs to a run the library has given up.
      if (active_ && !retireIfDone()) killAndReap(active_);
      startRun(msg, fds);
    }
    for (int& fd : fds) closeFd(fd);
  }

  // Moves the active child to the exiting ones once it has said it is done.
  bool retireIfDone() {
    char done = 0;
    if (recv(active_.sock, &done, 1, MSG_DONTWAIT) != 1) return false;
    closeFd(active_.sock);
    exiting_.push_back(active_);
    active_ = Child{};
    return true;
  }

  // Hands the run to the oldest spare (the one most surely ready); a spare
  // that died meanwhile is replaced, by a fresh fork if none is left.
  void startRun(const wire::RunMsg& msg, const int* fds) {
    fork_failed_ = false;
    for (size_t attempt = 0; attempt < kSpares + 1; ++attempt) {
      if (spares_.empty()) {
        Child c = forkChild();
        if (!c) break;
        spares_.push_back(c);
      }
      Child next = spares_.front();
      spares_.erase(spares_.begin());
      if (wire::sendWithFds(next.sock, &msg, sizeof msg, fds, wire::kRunFds)) {
        active_ = next;
        active_.run_id = msg.run_id;
        deadline_ = nowMs() + msg.wall_limit_ms;
        return;
      }
      killAndReap(next);
    }
    sendEnd(msg.run_id, EndKind::NoChild, errno);
  }

  void reapDeadSpares(const std::vector<pollfd>& fds, const std::vector<std::pair<pid_t, size_t>>& polled) {
    for (const auto& [pid, at] : polled) {
      if (at == npos || !fds[at].revents) continue;
      for (size_t i = 0; i < spares_.size(); ++i) {
        if (spares_[i].pid != pid) continue;
        reap(spares_[i]);
        spares_.erase(spares_.begin() + static_cast<long>(i));
        break;
      }
    }
  }

  void watchActive(const std::vector<pollfd>& fds, size_t sock_at, size_t pid_at) {
    // Done: the library has all it needs from the child itself.
    if (retireIfDone()) return;
    bool ended = (pid_at != npos && fds[pid_at].revents) ||
                 (sock_at != npos && (fds[sock_at].revents & (POLLHUP | POLLERR)));
    if (ended) {
      uint32_t id = active_.run_id;
      reportEnd(id, reap(active_));
      return;
    }
    if (nowMs() >= deadline_) {
      uint32_t id = active_.run_id;
      killAndReap(active_);
      sendEnd(id, EndKind::TimedOut, 0);
    }
  }

  // A child that said it was done but did not exit cleanly failed to hand
  // over its end; the library, still waiting, then learns how it ended.
  static void reportEnd(uint32_t run_id, int status, bool only_if_unclean = false) {
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (only_if_unclean && clean) return;
    if (WIFSIGNALED(status))
      sendEnd(run_id, EndKind::Signaled, WTERMSIG(status));
    else
      sendEnd(run_id, EndKind::Exited, WEXITSTATUS(status));
  }

  // The first `polled` exiting children were polled, their pidfds in order
  // from fds[from]; those retired since wait for the next round.
  void reapExiting(const std::vector<pollfd>& fds, size_t from, size_t polled) {
    std::vector<Child> keep;
    size_t at = from;
    for (size_t i = 0; i < exiting_.size(); ++i) {
      Child& c = exiting_[i];
      if (i >= polled) {
        keep.push_back(c);
        continue;
      }
      bool ended = c.pidfd >= 0 ? fds[at++].revents != 0 : true;
      int status = 0;
      pid_t r = ended ? waitpid(c.pid, &status, WNOHANG) : 0;
      if (r == 0) {
        keep.push_back(c);
        continue;
      }
      if (r == c.pid) reportEnd(c.run_id, status, true);
      closeFd(c.pidfd);
    }
    exiting_.swap(keep);
  }

  // Two spares: the one a run takes was forked a run earlier, so its
  // request start-up is over even when runs come back to back.
  static constexpr size_t kSpares = 2;
  std::vector<Child> spares_;
  bool fork_failed_ = false;
  Child active_;
  std::vector<Child> exiting_;
  int64_t deadline_ = 0;
};

void reportStartFailure(const std::string& why) {
  wire::StartFailedMsg m;
  snprintf(m.reason, sizeof m.reason, "%s", why.c_str());
  wire::sendWithFds(kCtl, &m, sizeof m, nullptr, 0);
}

}  // namespace
}  // namespace zeltophp::host

int main() {
  using namespace zeltophp;
  if (fcntl(wire::kHostControlFd, F_GETFD) < 0) {
    fprintf(stderr, "zeltophp-host: started without its control socket (fd 3); it is started by libzeltophp.so\n");
    return 2;
  }
  fcntl(wire::kHostControlFd, F_SETFD, FD_CLOEXEC);
  std::string why;
  if (!host::startEngine(why)) {
    host::reportStartFailure(why);
    return 1;
  }
  wire::MsgType ready = wire::MsgType::Ready;
  if (!wire::sendWithFds(wire::kHostControlFd, &ready, sizeof ready, nullptr, 0)) return 1;
  host::Host().loop();
}

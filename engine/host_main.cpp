// zeltophp-host: the engine host the bridge library starts. Single-threaded.
// PHP's module start-up happens once here; each run is one forked child doing
// one request and exiting, so every run starts from the same clean engine and
// a crash, exit() or runaway script ends only that child. A spare child is
// forked ahead so that a run never waits for fork().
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

void sendEnd(EndKind kind, int32_t value) {
  wire::EndMsg m;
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

  wire::RunMsg msg;
  int fds[2];
  long n = wire::recvWithFds(sock, &msg, sizeof msg, fds, 2);
  if (n != sizeof msg || fds[0] < 0 || fds[1] < 0) _exit(0);  // host gone
  int out = fds[0], memfd = fds[1];
  dup2(out, STDOUT_FILENO);  // without close-on-exec: programs the script starts print too
  close(out);

  auto bytes = wire::readAll(memfd);
  auto request = bytes ? wire::decodeRequest(*bytes) : std::nullopt;
  if (!request) _exit(120);
  if (!request->cwd.empty() && chdir(request->cwd.c_str()) != 0) {
    // The folder went away: the run starts wherever the host is.
  }
  wire::Result result = runRequest(*request);
  if (!wire::writeAll(memfd, wire::encode(result))) _exit(121);
  char done = 1;
  send(sock, &done, 1, MSG_NOSIGNAL);
  _exit(0);
}

class Host {
 public:
  [[noreturn]] void loop() {
    for (;;) {
      if (!spare_) spare_ = forkChild();
      std::vector<pollfd> fds;
      fds.push_back({kCtl, POLLIN, 0});
      size_t spare_at = add(fds, spare_.pidfd);
      size_t sock_at = active_ ? add(fds, active_.sock) : npos;
      size_t pid_at = active_ ? add(fds, active_.pidfd) : npos;
      size_t exiting_from = fds.size();
      for (auto& c : exiting_) add(fds, c.pidfd);
      int timeout = -1;
      if (active_) timeout = static_cast<int>(std::max<int64_t>(0, deadline_ - nowMs()));
      int r = poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno == EINTR) continue;
      if (fds[0].revents) onControl();
      if (active_) watchActive(fds, sock_at, pid_at);
      if (spare_ && spare_at != npos && fds[spare_at].revents) reap(spare_);
      reapExiting(fds, exiting_from);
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
    killAndReap(spare_);
    for (auto& c : exiting_) killAndReap(c);
    _exit(0);
  }

  void onControl() {
    wire::RunMsg msg;
    int fds[2];
    long n = wire::recvWithFds(kCtl, &msg, sizeof msg, fds, 2);
    if (n <= 0) shutdown();
    if (n == sizeof msg && msg.type == wire::MsgType::Run && fds[0] >= 0 && fds[1] >= 0 && !active_)
      startRun(msg, fds);
    for (int& fd : fds) closeFd(fd);
  }

  void startRun(const wire::RunMsg& msg, const int fds[2]) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!spare_) spare_ = forkChild();
      if (!spare_) break;
      if (wire::sendWithFds(spare_.sock, &msg, sizeof msg, fds, 2)) {
        active_ = spare_;
        spare_ = Child{};
        deadline_ = nowMs() + msg.wall_limit_ms;
        return;
      }
      killAndReap(spare_);  // the spare died before its run; make another
    }
    sendEnd(EndKind::NoChild, errno);
  }

  void watchActive(const std::vector<pollfd>& fds, size_t sock_at, size_t pid_at) {
    char done = 0;
    if (sock_at != npos && (fds[sock_at].revents & POLLIN) && recv(active_.sock, &done, 1, MSG_DONTWAIT) == 1) {
      sendEnd(EndKind::Finished, 0);
      closeFd(active_.sock);
      exiting_.push_back(active_);
      active_ = Child{};
      return;
    }
    bool ended = (pid_at != npos && fds[pid_at].revents) ||
                 (sock_at != npos && (fds[sock_at].revents & (POLLHUP | POLLERR)));
    if (ended) {
      int status = reap(active_);
      if (WIFSIGNALED(status))
        sendEnd(EndKind::Signaled, WTERMSIG(status));
      else
        sendEnd(EndKind::Exited, WEXITSTATUS(status));
      return;
    }
    if (nowMs() >= deadline_) {
      killAndReap(active_);
      sendEnd(EndKind::TimedOut, 0);
    }
  }

  void reapExiting(const std::vector<pollfd>& fds, size_t from) {
    // fds[from..] match exiting_ in order, for those with a pidfd.
    std::vector<Child> keep;
    size_t at = from;
    for (auto& c : exiting_) {
      bool ready = false;
      if (c.pidfd >= 0) ready = fds[at++].revents != 0;
      else ready = waitpid(c.pid, nullptr, WNOHANG) != 0;  // no pidfd: poll for it
      if (ready && c.pidfd >= 0) reap(c);
      if (!ready) keep.push_back(c);
    }
    exiting_.swap(keep);
  }

  Child spare_, active_;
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

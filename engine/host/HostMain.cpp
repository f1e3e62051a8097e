// zeltophp-host: the engine host the engine library (libzeltophp.so) starts. Single-threaded.
// PHP's module start-up happens once here; each run is one forked child doing
// one request and exiting, so every run starts from the same clean engine and
// a crash, exit() or runaway script ends only that child. Spare children are
// forked ahead, their requests started, so that a run never waits for fork().
//
// fd 3 is the control socket to the library (see Wire.h); fd 0 is /dev/null.
// The host ends when the control socket closes (the library's process ended
// or let go of it), taking its children with it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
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
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "CodePages.h"
#include "CompileChecks.h"
#include "DebuggerWatch.h"
#include "OwnSiteConnections.h"
#include "PhpEngine.h"
#include "RunState.h"
#include "Clock.h"
#include "DebugClient.h"
#include "HostGuard.h"
#include "Wire.h"

namespace zeltophp::host {
namespace {

using wire::EndKind;
constexpr int kCtl = wire::kHostControlFd;

struct Child {
  pid_t pid = -1;
  int pidfd = -1;                 // readable once the child has ended
  int sock = -1;                  // the child's private socket (host side)
  int started = -1;               // read end of the pipe of the child's Started message
  SharedRunPage* page = nullptr;  // what the child tells of its debugger (DebuggerWatch.h)
  bool worker = false;            // waits for another page's request after one it answered
  explicit operator bool() const { return pid > 0; }
};

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

[[noreturn]] void childMain(int host_sock, int lib_sock, int out, int started_pipe, SharedRunPage* page);

// A run child numbers its own descriptors 4 to 7 and closes the rest, except
// those PHP's module start-up left open for good (opcache's lock file, which it
// locks in every process that shares its memory).
constexpr int kChildOwnFdsEnd = 8;
std::vector<int> startup_fds;

std::vector<int> openFds() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') fds.push_back(atoi(e->d_name));
  const int own = dirfd(dir);
  closedir(dir);
  fds.erase(std::remove(fds.begin(), fds.end(), own), fds.end());
  std::sort(fds.begin(), fds.end());
  return fds;
}

// The run child's own numbers are held (by /dev/null) while PHP's module starts,
// so that what it opens lies above them.
void holdChildOwnFds() {
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  for (int fd = kCtl + 1; fd < kChildOwnFdsEnd; ++fd)
    if (fd != null_fd && fcntl(fd, F_GETFD) < 0) dup3(null_fd, fd, O_CLOEXEC);
  if (null_fd >= kChildOwnFdsEnd) close(null_fd);
}

void releaseChildOwnFds(const std::vector<int>& before) {
  for (int fd = kCtl + 1; fd < kChildOwnFdsEnd; ++fd)
    if (!std::binary_search(before.begin(), before.end(), fd)) close(fd);
  for (int fd : openFds())
    if (fd >= kChildOwnFdsEnd && !std::binary_search(before.begin(), before.end(), fd)) {
      // Not for the programs a script starts.
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      startup_fds.push_back(fd);
    }
}

// Closes every descriptor from kChildOwnFdsEnd on but the start-up's.
void closeAllButStartupFds() {
  unsigned from = kChildOwnFdsEnd;
  for (int fd : startup_fds) {
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

// The host's boundaries of the next spare (RunPhases.h): the child forked takes them
// with the rest of the host's memory.
wire::RunPhases next_spare_phases;

// How long a child that sent its result waits for the library to let go of the
// run before it ends anyway (a process the caller forked may hold the library's
// end of the socket).
constexpr int kLetGoWaitMs = 200;

// Large outputs wake the library less often through a larger pipe.
constexpr int kPipeSize = 1024 * 1024;

// Forks a child that will wait for its run from the library, and hands the
// library its end of the child's socket and the read end of the child's
// output pipe. An empty Child when any of that failed.
Child forkChild() {
  int hs[2], ls[2], op[2], sp[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, hs) != 0) return {};
  guard::askCredentials(hs[0]);
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ls) != 0) {
    close(hs[0]);
    close(hs[1]);
    return {};
  }
  if (pipe2(op, O_CLOEXEC) != 0) {
    for (int fd : {hs[0], hs[1], ls[0], ls[1]}) close(fd);
    return {};
  }
  if (pipe2(sp, O_CLOEXEC | O_NONBLOCK) != 0) {
    for (int fd : {hs[0], hs[1], ls[0], ls[1], op[0], op[1]}) close(fd);
    return {};
  }
  fcntl(op[0], F_SETFL, O_NONBLOCK);          // the library reads what is there
  SharedRunPage* page = makeSharedRunPage();  // none: the run is not kept beyond its limit for a debugger
  fcntl(op[1], F_SETPIPE_SZ, kPipeSize);
  pid_t host = getpid();
  next_spare_phases.stamp(wire::Phase::ForkCalled);
  pid_t pid = fork();
  if (pid == 0) {
    next_spare_phases.stamp(wire::Phase::ChildStarted);
    // Dies with the host even mid-run; the host is single-threaded, so the
    // parent-death signal cannot be set off by some other thread ending.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != host) _exit(0);
    guard::enterRun();
    close(hs[0]);
    close(ls[0]);
    close(op[0]);
    close(sp[0]);
    childMain(hs[1], ls[1], op[1], sp[1], page);
  }
  close(hs[1]);
  close(ls[1]);
  close(op[1]);
  close(sp[1]);
  Child c;
  if (pid > 0) {
    guard::placeChild(pid);
    c.pid = pid;
    c.sock = hs[0];
    c.started = sp[0];
    c.page = page;
    c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    wire::SpareMsg m;
    m.pid = pid;
    const int fds[wire::kSpareFds] = {ls[0], op[0]};
    if (!wire::sendWithFds(kCtl, &m, sizeof m, fds, wire::kSpareFds)) kill(pid, SIGKILL);  // the library is gone
  } else {
    close(hs[0]);
    close(sp[0]);
    freeSharedRunPage(page);
  }
  close(ls[0]);
  close(op[0]);
  return c;
}

// Gives back all the host holds for a child that has been reaped: its descriptors
// and its shared page. Every path that reaps a child ends here, so that the host
// holds nothing more after any number of runs.
void release(Child& c) {
  closeFd(c.pidfd);
  closeFd(c.sock);
  closeFd(c.started);
  freeSharedRunPage(c.page);
  c.page = nullptr;
  c.pid = -1;
}

// Whatever the child started goes with it: its group is ended while the
// child, unreaped, still holds the group's id.
int reap(Child& c) {
  guard::endGroup(c.pid);
  int status = 0;
  while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  release(c);
  return status;
}

void killAndReap(Child& c) {
  if (!c) return;
  guard::endGroup(c.pid);
  kill(c.pid, SIGKILL);
  reap(c);
}

void sendEnd(pid_t pid, EndKind kind, int32_t value) {
  wire::EndMsg m;
  m.pid = pid;
  m.kind = kind;
  m.value = value;
  wire::sendWithFds(kCtl, &m, sizeof m, nullptr, 0);
}

// How a child ended, told to the library, which waits for it only when the
// child did not finish its run by itself.
void reportEnd(pid_t pid, int status) {
  if (WIFSIGNALED(status))
    sendEnd(pid, EndKind::Signaled, WTERMSIG(status));
  else
    sendEnd(pid, EndKind::Exited, WEXITSTATUS(status));
}

// What a run child says to the host on its socket once its run is over: done (it
// ends now), or back to waiting as a worker for the next page's request.
constexpr char kDone = 1;
constexpr char kServesAgain = 2;

// How many requests a worker answers before it ends, so that whatever a long series of
// requests leaves behind in the process goes with it.
constexpr int kMostServedByWorker = 1000;

// Whether nothing the runs of this process started is left: zombies are reaped first.
// A worker's runs are made its subreaper's, so that every process they started, and
// any that left its parent, is its child until it ends.
bool nothingStartedIsLeft() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// The run child: starts its request, takes its run from the library, runs
// it, says so to the host, sends the result to the library, and ends without
// PHP's module shutdown; or, after a page's request that it may answer as a worker
// and that left nothing behind, starts its next request and waits again.
[[noreturn]] void childMain(int host_sock, int lib_sock, int out, int started_pipe, SharedRunPage* page) {
  // Keep only stdin, stderr, the two sockets, the two pipes and PHP's own
  // (startup_fds): the control socket and other children's descriptors must
  // not outlive the host through this child.
  int hs = fcntl(host_sock, F_DUPFD_CLOEXEC, 10);
  int ls = fcntl(lib_sock, F_DUPFD_CLOEXEC, 10);
  int op = fcntl(out, F_DUPFD_CLOEXEC, 10);
  int st = fcntl(started_pipe, F_DUPFD_CLOEXEC, 10);
  dup3(hs, 4, O_CLOEXEC);
  dup3(ls, 5, O_CLOEXEC);
  dup3(op, 6, O_CLOEXEC);
  dup3(st, 7, O_CLOEXEC);
  close(kCtl);
  closeAllButStartupFds();
  host_sock = 4;
  lib_sock = 5;
  out = 6;
  started_pipe = 7;
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // a crashing script leaves no core files

  pid_t self = getpid();
  for (int served = 0;; ++served) {
    // The run this child serves, kept until the next or the exit.
    RunState run;
    if (served == 0) run.phases = next_spare_phases;
    serveRun(run);
    bool started = startRequest(run);
    run.phases.stamp(wire::Phase::ChildRequestStarted);
    if (served == 0) {
      // The output pipe is fd 1 from here on, so that the standard streams can be
      // made now. Nothing prints until the run.
      dup2(out, STDOUT_FILENO);  // without close-on-exec: programs the script starts print too
      close(out);
    }
    if (started) {
      openStdStreams(run);
      if (served == 0) mapRunCodeAhead(lib_sock);
    }
    wire::RunMsg msg;
    wire::ReceivedBody bytes;
    run.phases.stamp(wire::Phase::ChildWaiting);
    long n = wire::recvBody(lib_sock, &msg, sizeof msg, bytes);
    run.phases.stamp(wire::Phase::ChildTookRun);
    if (n < static_cast<long>(sizeof msg) || msg.type != wire::MsgType::Run) _exit(0);  // the library let this spare go
    wire::StartedMsg started_msg;
    started_msg.wall_limit_ms = msg.wall_limit_ms;
    started_msg.started_ms = nowMs();
    // One small write into an empty pipe: whole, and never blocking.
    if (write(started_pipe, &started_msg, sizeof started_msg) < 0) {
      // The host is gone; this child goes with it.
    }

    auto request = wire::decodeRequest(bytes.view());
    if (!request) _exit(120);
    if (!started) _exit(123);
    if (!request->cwd.empty() && chdir(request->cwd.c_str()) != 0) {
      // The folder went away: the run starts wherever the host is.
    }
    run.phases.stamp(wire::Phase::RequestDecoded);
    tellOwnSiteConnections(request->own_site);
    if (served == 0) watchDebugger(page);
    // A worker keeps what its runs start under it, so that it can tell nothing is left.
    if (request->as_worker) prctl(PR_SET_CHILD_SUBREAPER, 1);
    wire::Result result = runRequest(run, *request, lib_sock);
    // PHP writes some messages through C's stdout (a fatal error in an output
    // handler, after it switched its output layer off): they go out before the
    // result does.
    fflush(stdout);
    // A process the script forked (pcntl_fork) returns here too: only the run
    // child itself reports the run.
    if (getpid() != self) _exit(0);
    const bool again = request->as_worker && served + 1 < kMostServedByWorker && nothingStartedIsLeft();
    result.serves_again = again ? 1 : 0;
    std::string encoded = wire::encode(result);
    int body_fd = -1;
    if (encoded.size() > wire::kInlineMax && (body_fd = wire::bodyFd(encoded)) < 0) _exit(121);
    if (again) {
      // The host takes this child for a spare again, the library for its worker. The
      // host hears it first: the library, once it has the result, may start its next
      // run on another spare, and the host, taking that one for its active child, must
      // find this one's word already there.
      send(host_sock, &kServesAgain, 1, MSG_NOSIGNAL);
      wire::ResultMsg head;
      if (!wire::sendBody(lib_sock, &head, sizeof head, encoded, body_fd)) _exit(122);
      if (body_fd >= 0) close(body_fd);
      continue;
    }
    // What comes after the result is heavy work for the kernel: this process's
    // exit gives back every page it copied from the host, and the done byte has
    // the host fork the next spare. The library, woken by the result, is put on
    // this CPU: either would keep it from its result for a millisecond or more.
    // So from here this thread runs only on time no other wants (SCHED_IDLE,
    // which needs no privilege), and the done byte waits until the library has
    // let go of the run (its end of this socket closed: a hang-up), or at most
    // kLetGoWaitMs.
    sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);
    wire::ResultMsg head;
    if (!wire::sendBody(lib_sock, &head, sizeof head, encoded, body_fd)) _exit(122);
    pollfd let_go{lib_sock, 0, 0};
    while (poll(&let_go, 1, kLetGoWaitMs) < 0 && errno == EINTR) {
    }
    send(host_sock, &kDone, 1, MSG_NOSIGNAL);
    _exit(0);
  }
}

class Host {
 public:
  [[noreturn]] void loop() {
    for (;;) {
      // One fork per round, so that a child's news is not kept waiting
      // behind several; a failed fork is tried again a little later.
      bool fork_more = false;
      if (wantSpare() && nowMs() >= retry_fork_at_) {
        Child c = forkChild();
        if (c)
          spares_.push_back(c);
        else
          retry_fork_at_ = nowMs() + kForkRetryMs;
        fork_more = c && wantSpare();
      }
      std::vector<pollfd> fds;
      fds.push_back({kCtl, POLLIN, 0});
      size_t spares_from = fds.size();
      std::vector<pid_t> polled_spares;
      for (auto& c : spares_) {
        // A spare's Started is read on every round, not polled (see Wire.h).
        polled_spares.push_back(c.pid);
        fds.push_back({c.sock, POLLIN, 0});
        fds.push_back({c.pidfd, POLLIN, 0});  // -1 is left out by poll
      }
      size_t active_at = fds.size();
      pid_t polled_active = active_.pid;
      if (active_) {
        fds.push_back({active_.sock, POLLIN, 0});
        fds.push_back({active_.pidfd, POLLIN, 0});
      }
      size_t exiting_from = fds.size();
      size_t exiting_polled = exiting_.size();
      for (auto& c : exiting_) fds.push_back({c.pidfd, POLLIN, 0});
      int r = poll(fds.data(), fds.size(), timeout(fork_more));
      next_spare_phases.stamp(wire::Phase::HostWoke);
      if (r < 0 && errno == EINTR) continue;
      if (fds[0].revents) onControl();
      // A spare that started its run becomes the active child; the poll
      // results below belong only to the children that were polled.
      watchSpares(fds, spares_from, polled_spares);
      if (active_ && active_.pid == polled_active) watchActive(fds, active_at);
      reapExiting(fds, exiting_from, exiting_polled);
      if (reaped_ != reaped_swept_) endAdopted();
    }
  }

 private:
  // Back-to-back runs take spares faster than one or two are made ready.
  static constexpr size_t kSpares = 3;
  static constexpr int64_t kForkRetryMs = 100;

  // While a run is on, the spare it took is replaced only once it is over
  // (unless none is left): the fork and the new child's start-up would
  // otherwise take CPU time, and often the very CPU, from the run.
  // A worker waiting among the spares is for the library's page requests alone: the
  // spares counted are those that never ran.
  bool wantSpare() const {
    const auto fresh =
        static_cast<size_t>(std::count_if(spares_.begin(), spares_.end(), [](const Child& c) { return !c.worker; }));
    return fresh < kSpares && (!active_ || fresh == 0);
  }

  int timeout(bool fork_more) const {
    if (fork_more) return 0;
    int64_t until = INT64_MAX;
    if (active_) until = deadline_;
    if (wantSpare()) until = std::min(until, retry_fork_at_);
    if (!spares_.empty()) until = std::min(until, nowMs() + wire::kStartedCheckMs);
    if (until == INT64_MAX) return -1;
    return static_cast<int>(std::clamp<int64_t>(until - nowMs(), 0, INT32_MAX));
  }

  [[noreturn]] void shutdown() {
    killAndReap(active_);
    for (auto& c : spares_) killAndReap(c);
    for (auto& c : exiting_) killAndReap(c);
    guard::endAdopted({}, 0);
    _exit(0);
  }

  // After a run child was reaped: the orphans its run left (adopted by the
  // host) go too, but not those of the run now in progress.
  void endAdopted() {
    reaped_swept_ = reaped_;
    std::vector<pid_t> known;
    for (auto& c : spares_) known.push_back(c.pid);
    for (auto& c : exiting_) known.push_back(c.pid);
    if (active_) known.push_back(active_.pid);
    guard::endAdopted(known, active_ ? active_.pid : 0);
  }

  // The library's end of the control socket is the host's; the only thing
  // it says there is Stop.
  void onControl() {
    union {
      wire::MsgType type;
      wire::StopMsg stop;
      char bytes[64];
    } msg{};
    int none[1];
    long n = wire::recvWithFds(kCtl, &msg, sizeof msg, none, 0);
    if (n <= 0) shutdown();
    if (n == sizeof(wire::StopMsg) && msg.type == wire::MsgType::Stop) stopChild(msg.stop.pid);
  }

  // Ends the run child the library asked to stop, whether or not its Started
  // has been read yet; one that has finished its run (or is gone) is left
  // to end by itself.
  void stopChild(pid_t pid) {
    if (active_ && active_.pid == pid) {
      if (retireIfDone()) return;
      killAndReap(active_);
      sendEnd(pid, EndKind::Stopped, 0);
      return;
    }
    auto it = std::find_if(spares_.begin(), spares_.end(), [&](const Child& c) { return c.pid == pid; });
    if (it == spares_.end()) return;
    killAndReap(*it);
    spares_.erase(it);
    sendEnd(pid, EndKind::Stopped, 0);
  }

  void watchSpares(const std::vector<pollfd>& fds, size_t from, const std::vector<pid_t>& polled) {
    for (size_t k = 0; k < polled.size(); ++k) {
      const pollfd& sock = fds[from + 2 * k];
      const pollfd& pidfd = fds[from + 2 * k + 1];
      auto it = std::find_if(spares_.begin(), spares_.end(), [&](const Child& c) { return c.pid == polled[k]; });
      if (it == spares_.end()) continue;
      wire::StartedMsg m;
      if (read(it->started, &m, sizeof m) == static_cast<ssize_t>(sizeof m) && m.type == wire::MsgType::Started) {
        // Its Started pipe is kept open: a worker says so again for each run it takes.
        // Out of the spares first: the child it follows may go back among them.
        const Child taken = *it;
        spares_.erase(it);
        startActive(taken, m.wall_limit_ms, m.started_ms);
        continue;
      }
      if (pidfd.revents || (sock.revents & (POLLHUP | POLLERR))) {
        // A spare that ended may have had a run handed to it already.
        pid_t pid = it->pid;
        reportEnd(pid, reap(*it));
        ++reaped_;
      } else {
        continue;
      }
      spares_.erase(it);
    }
  }

  void startActive(const Child& c, uint32_t wall_limit_ms, int64_t started_ms) {
    // The last child sends its result before it tells the host it is done,
    // so the library can start the next run first: that child has only to
    // say so and exit. The library starts no run before the last one ended.
    if (active_ && !retireIfDone()) {
      closeFd(active_.sock);
      exiting_.push_back(active_);
      active_ = Child{};
    }
    active_ = c;
    wall_limit_ms_ = wall_limit_ms;
    deadline_ = started_ms + wall_limit_ms;
  }

  // Moves the active child to the exiting ones once it has said it is done, or back
  // to the spares when it waits for another request as a worker.
  bool retireIfDone() {
    char done = 0;
    if (!guard::recvByteFrom(active_.sock, active_.pid, &done)) return false;
    if (done == kServesAgain) {
      active_.worker = true;
      spares_.push_back(active_);
      active_ = Child{};
      return true;
    }
    closeFd(active_.sock);
    exiting_.push_back(active_);
    active_ = Child{};
    return true;
  }

  void watchActive(const std::vector<pollfd>& fds, size_t at) {
    // Done: the library has all it needs from the child itself.
    if (retireIfDone()) return;
    bool ended = fds[at + 1].revents || (fds[at].revents & (POLLHUP | POLLERR));
    if (ended) {
      pid_t pid = active_.pid;
      reportEnd(pid, reap(active_));
      ++reaped_;
      return;
    }
    if (nowMs() >= deadline_) {
      if (putOffDeadline()) return;
      pid_t pid = active_.pid;
      killAndReap(active_);
      ++reaped_;
      sendEnd(pid, EndKind::TimedOut, 0);
    }
  }

  // At the deadline: the run goes on while a debugger holds it (the limit counts
  // again from when it let go), or always when the settings lift the limit. The
  // library, which takes a host silent past the limit for hung, is told so.
  bool putOffDeadline() {
    const int64_t now = nowMs();
    const int64_t seen = active_.page ? active_.page->debugger_seen_ms.load(std::memory_order_relaxed) : 0;
    if (wallLimitLifted())
      deadline_ = now + wall_limit_ms_;
    else if (seen > 0 && seen + wall_limit_ms_ > now)
      deadline_ = seen + wall_limit_ms_;
    else
      return false;
    sendEnd(active_.pid, EndKind::Held, 0);
    return true;
  }

  // The first `polled` exiting children were polled, their pidfds in order
  // from fds[from]; those retired since wait for the next round. A child that
  // said it was done but did not exit cleanly failed to hand over its end.
  void reapExiting(const std::vector<pollfd>& fds, size_t from, size_t polled) {
    std::vector<Child> keep;
    for (size_t i = 0; i < exiting_.size(); ++i) {
      Child& c = exiting_[i];
      bool ended = i < polled && (c.pidfd < 0 || fds[from + i].revents);
      int status = 0;
      if (ended && c.pidfd >= 0) guard::endGroup(c.pid);  // a zombie now
      pid_t r = ended ? waitpid(c.pid, &status, WNOHANG) : 0;
      if (r == 0) {
        keep.push_back(c);
        continue;
      }
      if (c.pidfd < 0) guard::endGroup(c.pid);
      ++reaped_;
      if (r == c.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) reportEnd(c.pid, status);
      release(c);
    }
    exiting_.swap(keep);
  }

  std::vector<Child> spares_;
  int64_t retry_fork_at_ = 0;
  Child active_;
  std::vector<Child> exiting_;
  int64_t deadline_ = 0;
  int64_t wall_limit_ms_ = 0;               // the active run's
  uint64_t reaped_ = 0, reaped_swept_ = 0;  // run children reaped; at the last sweep
};

void reportStartFailure(const std::string& why) {
  wire::StartFailedMsg m;
  snprintf(m.reason, sizeof m.reason, "%s", why.c_str());
  wire::sendWithFds(kCtl, &m, sizeof m, nullptr, 0);
}

}  // namespace
}  // namespace zeltophp::host

int main(int argc, char** argv) {
  using namespace zeltophp;
  if (fcntl(wire::kHostControlFd, F_GETFD) < 0) {
    fprintf(stderr, "zeltophp-host: started without its control socket (fd 3); it is started by libzeltophp.so\n");
    return 2;
  }
  fcntl(wire::kHostControlFd, F_SETFD, FD_CLOEXEC);
  host::guard::protectHost();
  std::string why;
  // A debug host's client, kept from the scripts' environment.
  DebugClient debugger;
  bool known = readDebugClient(getenv(kDebugClientVariable), debugger, why);
  unsetenv(kDebugClientVariable);
  const std::vector<int> before = host::openFds();
  host::holdChildOwnFds();
  const bool started = known && host::startEngine(debugger, why);
  host::releaseChildOwnFds(before);
  if (started) host::bindConnectOfLoadedLibraries();
  if (!started) {
    host::reportStartFailure(why);
    return 1;
  }
  wire::ReadyMsg ready;
  if (!wire::sendWithFds(wire::kHostControlFd, &ready, sizeof ready, nullptr, 0)) return 1;
  if (argc > 1 && strcmp(argv[1], wire::kCompileChecksArgument) == 0) host::serveCompileChecks();
  host::Host().loop();
}

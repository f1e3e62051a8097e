#include "HostLink.h"
#include "Clock.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstring>

#include "Wire.h"

extern char** environ;

namespace zeltophp {
namespace {

constexpr int kReadyTimeoutMs = 20000;
constexpr int kSpareTimeoutMs = 10000;
constexpr int kExitWaitMs = 1000;

// Reaps `pid` if it has ended; true when it is gone (reaped, or not ours).
bool reapIfGone(pid_t pid) {
  int status;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r != 0;
}

// Whether `pid`, a child of this process, has ended; left unreaped (drop() reaps it).
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 || info.si_pid == pid;
}

}  // namespace

HostLink::~HostLink() { drop(); }

std::string HostLink::hostPath() {
  if (const char* env = getenv("ZELTOPHP_HOST"); env && *env) return env;
  Dl_info info{};
  static const int anchor = 0;
  std::string dir = ".";
  if (dladdr(&anchor, &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) dir = self.substr(0, slash == 0 ? 1 : slash);
  }
  return dir + "/zeltophp-host";
}

void HostLink::drop() {
  for (auto* kept : {&spares_, &workers_}) {
    for (auto& s : *kept) {
      close(s.sock);
      close(s.out);
    }
    kept->clear();
  }
  if (ctl_ >= 0) close(ctl_);
  ctl_ = -1;
  starting_ = false;
  if (pid_ <= 0) return;
  // With its socket closed the host ends its run children, reaps them and
  // exits; a host that does not is killed. Only our own, still unreaped child
  // is ever signalled, so the pid cannot belong to anyone else.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  int64_t until = nowMs() + kExitWaitMs;
  bool gone = reapIfGone(pid_);
  while (!gone && nowMs() < until) {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::max<int64_t>(1, until - nowMs())));
    } else {
      usleep(1000);
    }
    gone = reapIfGone(pid_);
  }
  if (!gone) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd >= 0) close(pidfd);
  pid_ = -1;
}

void HostLink::setDebugClient(const DebugClient& client) {
  if (client == client_) return;
  drop();
  client_ = client;
}

bool HostLink::isRunning() {
  if (ctl_ < 0) return false;
  // A host that ended while idle shows as a hang-up on its socket, after
  // whatever it sent before, once every process that holds the socket has
  // closed it: a spare forked just before the host ended holds it until that
  // spare is gone too, and a run handed to a spare then would be lost. So the
  // host's end is asked of the system as well.
  pollfd p{ctl_, POLLIN, 0};
  const bool hung_up = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
  return !hung_up && (pid_ <= 0 || !hasEnded(pid_));
}

bool HostLink::start(std::string& why) {
  if (ctl_ >= 0 && (starting_ || isRunning())) return true;
  drop();
  starting_ = spawn(why);
  return starting_;
}

bool HostLink::ensure(std::string& why) {
  if (ctl_ >= 0 && starting_) {
    // Its Ready (or its failure) is the first thing it sends; a host that
    // ended at start shows as that failure.
    starting_ = false;
    return awaitReady(why);
  }
  if (isRunning()) return true;
  drop();
  return spawn(why) && awaitReady(why);
}

bool HostLink::spawn(std::string& why) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    why = std::string("нет сокета для процесса движка: ") + strerror(errno);
    return false;
  }
  // dup2 onto fd 3 clears close-on-exec, except when the end already is 3.
  int child_end = sv[1];
  if (child_end == wire::kHostControlFd) {
    child_end = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    close(sv[1]);
  }
  std::string path = hostPath();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, child_end, wire::kHostControlFd);
  posix_spawn_file_actions_addclosefrom_np(&fa, wire::kHostControlFd + 1);
  // The caller's signal mask and ignored signals must not reach the engine.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A session of its own: signals a script sends to its group or a terminal
  // sends to the caller's never reach the other side.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(path.c_str()), argument_.empty() ? nullptr : argument_.data(), nullptr};
  // A debug host is told its debugger in its environment, which it takes out before
  // PHP starts; an ordinary host gets none, whatever the caller's environment holds.
  const std::string prefix = std::string(kDebugClientVariable) + "=";
  std::string debugger = client_.active() ? prefix + debugClientValue(client_) : std::string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  if (!debugger.empty()) env.push_back(debugger.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  int err = posix_spawn(&pid, path.c_str(), &fa, &attr, argv, env.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(child_end);
  if (err != 0) {
    close(sv[0]);
    why = path + ": " + strerror(err);
    return false;
  }
  ctl_ = sv[0];
  pid_ = pid;
  return true;
}

bool HostLink::awaitReady(std::string& why) {
  pollfd p{ctl_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kReadyTimeoutMs);
  } while (r < 0 && errno == EINTR);
  wire::StartFailedMsg msg;
  int no_fds[1];
  long n = r > 0 ? wire::recvWithFds(ctl_, &msg, sizeof msg, no_fds, 0) : -1;
  if (n >= static_cast<long>(sizeof(wire::MsgType)) && msg.type == wire::MsgType::Ready) return true;
  if (r == 0)
    why = "процесс движка не запустился вовремя";
  else if (n == static_cast<long>(sizeof msg) && msg.type == wire::MsgType::StartFailed)
    why = std::string(msg.reason, strnlen(msg.reason, sizeof msg.reason));
  else
    why = "процесс движка завершился при запуске (" + hostPath() + ")";
  drop();
  return false;
}

HostLink::Heard HostLink::hear(wire::EndMsg& end) {
  union {
    wire::MsgType type;
    wire::SpareMsg spare;
    wire::EndMsg end;
  } msg{};
  int fd[wire::kSpareFds];
  long n = wire::recvWithFds(ctl_, &msg, sizeof msg, fd, wire::kSpareFds);
  if (n == sizeof(wire::SpareMsg) && msg.type == wire::MsgType::Spare && fd[0] >= 0 && fd[1] >= 0) {
    spares_.push_back({msg.spare.pid, fd[0], fd[1]});
    return Heard::Spare;
  }
  for (int f : fd)
    if (f >= 0) close(f);
  if (n == sizeof(wire::EndMsg) && msg.type == wire::MsgType::End) {
    end = msg.end;
    dropSpare(end.pid);  // a spare that ended can take no run
    return Heard::End;
  }
  return Heard::Gone;
}

void HostLink::dropSpare(pid_t pid) {
  for (auto* kept : {&spares_, &workers_}) {
    for (auto it = kept->begin(); it != kept->end(); ++it) {
      if (it->pid != pid) continue;
      close(it->sock);
      close(it->out);
      kept->erase(it);
      return;
    }
  }
}

void HostLink::keepWorker(const Spare& worker) {
  // A worker more than the page requests need lets go of its socket and ends.
  if (ctl_ < 0 || workers_.size() >= kMostWorkers) {
    close(worker.sock);
    close(worker.out);
    return;
  }
  workers_.push_back(worker);
}

bool HostLink::takeWorker(Spare& worker) {
  if (workers_.empty()) return false;
  // The one that served last: its memory and caches are the warmest.
  worker = workers_.back();
  workers_.pop_back();
  return true;
}

bool HostLink::takeSpare(Spare& spare, std::string& why, bool at_once) {
  // A spare at hand is taken at once: what the host sent since (more spares,
  // Ends) is read during the run, as the library waits for it anyway. A
  // spare that died meanwhile refuses the run; the next try reads first.
  if (at_once && !spares_.empty()) {
    spare = spares_.front();
    spares_.pop_front();
    return true;
  }
  int64_t until = nowMs() + kSpareTimeoutMs;
  for (;;) {
    // Take in what the host sent since the last run: spares, and the Ends of
    // children no run is waiting for.
    pollfd p{ctl_, POLLIN, 0};
    int wait = spares_.empty() ? static_cast<int>(std::max<int64_t>(0, until - nowMs())) : 0;
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      wire::EndMsg end;
      if (hear(end) == Heard::Gone) {
        why = "процесс движка остановился";
        return false;
      }
      continue;
    }
    if (!spares_.empty()) {
      spare = spares_.front();
      spares_.pop_front();
      return true;
    }
    why = "процесс движка не подготовил процесс для выполнения (fork не удался?)";
    return false;
  }
}

}  // namespace zeltophp

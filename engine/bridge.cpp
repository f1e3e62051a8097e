// The four entries of the bridge contract. A run: the request goes to the
// engine host in a memfd, the child's output streams back on a socket of the
// run's own and is handed to the callback byte by byte as it arrives, and the
// host's End message says how the run ended.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "host_link.h"
#include "varstext.h"
#include "wire.h"
#include "zeltophp.h"

namespace zeltophp {
namespace {

// max_execution_time (30 s) counts CPU time only; the wall clock stops what it
// cannot, such as sleep(). The host enforces the limit; the library gives it
// this much longer before it takes the host for hung.
constexpr uint32_t kDefaultWallLimitMs = 35000;
constexpr int kHostGraceMs = 5000;
constexpr size_t kChunk = 256 * 1024;

int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t wallLimitMs() {
  const char* env = getenv("ZELTOPHP_TEST_WALL_LIMIT_MS");
  if (!env || !*env) return kDefaultWallLimitMs;
  char* end = nullptr;
  long v = strtol(env, &end, 10);
  if (*end != '\0' || v <= 0 || v > INT_MAX) return kDefaultWallLimitMs;
  return static_cast<uint32_t>(v);
}

std::string secondsText(uint32_t ms) {
  std::string s = std::to_string(ms / 1000);
  if (uint32_t frac = ms % 1000) {
    std::string f = std::to_string(1000 + frac).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s + (ms == 1000 ? " second" : " seconds");
}

std::string signalText(int sig) {
  const char* name = sigdescr_np(sig);
  return "signal " + std::to_string(sig) + (name ? std::string(", ") + name : std::string());
}

// The notice appended when a run ends in a way that is not the script's,
// in the form PHP gives its own fatal errors with html_errors on.
std::string notice(const std::string& text) { return "<br />\n<b>Fatal error</b>:  " + text + "<br />\n"; }

class Output {
 public:
  explicit Output(OutputCharProc out) : out_(out) {}
  void bytes(const char* p, size_t n) {
    if (!out_) return;
    for (size_t i = 0; i < n; ++i) out_(static_cast<unsigned char>(p[i]));
  }
  void text(const std::string& s) { bytes(s.data(), s.size()); }

 private:
  OutputCharProc out_;
};

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

class Bridge {
 public:
  int32_t run(wire::RunKind kind, const char* text, OutputCharProc out);
  void registerVariables(const char* vars);
  const char* readBack() const { return read_back_.c_str(); }

 private:
  int32_t runLocked(wire::RunKind kind, const char* text, Output& out);
  bool sendRun(int out_child, int memfd, uint32_t limit_ms, std::string& why);
  bool pump(int out_fd, uint32_t limit_ms, Output& out, wire::EndMsg& end);
  static void drainQueued(int out_fd, Output& out);
  int32_t finish(const wire::EndMsg& end, int memfd, uint32_t limit_ms, Output& out);

  std::mutex mu_;
  HostLink host_;
  std::vector<Pair> pairs_;
  std::string read_back_;
};

thread_local bool t_in_run = false;

int32_t Bridge::run(wire::RunKind kind, const char* text, OutputCharProc out_proc) {
  Output out(out_proc);
  if (t_in_run) {
    out.text(notice("A PHP run was started from inside the output of another run; it was not run"));
    return ZELTOPHP_BUSY;
  }
  std::lock_guard lock(mu_);
  t_in_run = true;
  int32_t code = runLocked(kind, text, out);
  t_in_run = false;
  return code;
}

void Bridge::registerVariables(const char* vars) {
  std::lock_guard lock(mu_);
  pairs_ = parseVariablesText(vars ? vars : "");
}

int32_t Bridge::runLocked(wire::RunKind kind, const char* text, Output& out) {
  read_back_.clear();
  wire::Request req;
  req.kind = kind;
  req.get = std::move(pairs_);
  pairs_.clear();
  if (!text) {
    out.text(notice(kind == wire::RunKind::File ? "No script file was given to run" : "No script text was given to run"));
    return ZELTOPHP_BAD_ARGUMENT;
  }
  req.text = text;
  if (char* cwd = getcwd(nullptr, 0)) {
    req.cwd = cwd;
    free(cwd);
  }
  uint32_t limit = wallLimitMs();

  Fd memfd(memfd_create("zeltophp-run", MFD_CLOEXEC));
  int sv[2];
  if (memfd.fd < 0 || !wire::writeAll(memfd.fd, wire::encode(req)) ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    out.text(notice(std::string("The PHP engine could not be given the run: ") + strerror(errno)));
    return ZELTOPHP_NO_ENGINE;
  }
  Fd out_fd(sv[0]), out_child(sv[1]);
  fcntl(out_fd.fd, F_SETFL, O_NONBLOCK);
  std::string why;
  if (!sendRun(out_child.fd, memfd.fd, limit, why)) {
    out.text(notice("The PHP engine could not be started: " + why));
    return ZELTOPHP_NO_ENGINE;
  }
  close(out_child.fd);
  out_child.fd = -1;

  wire::EndMsg end;
  if (!pump(out_fd.fd, limit, out, end)) {
    host_.drop();
    out.text(notice("The PHP engine stopped unexpectedly during the run"));
    return ZELTOPHP_NO_ENGINE;
  }
  return finish(end, memfd.fd, limit, out);
}

// Hands the run to the host, starting one if needed. A host that died since
// the last run only shows when the send fails; then a new one gets the run.
bool Bridge::sendRun(int out_child, int memfd, uint32_t limit_ms, std::string& why) {
  wire::RunMsg msg;
  msg.wall_limit_ms = limit_ms;
  int fds[2] = {out_child, memfd};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!host_.ensure(why)) return false;
    if (wire::sendWithFds(host_.control(), &msg, sizeof msg, fds, 2)) return true;
    host_.drop();
    why = std::string("the engine host did not take the run: ") + strerror(errno);
  }
  return false;
}

// Streams output until the host's End. False when the host died or stopped
// answering; the output received so far has been delivered either way.
bool Bridge::pump(int out_fd, uint32_t limit_ms, Output& out, wire::EndMsg& end) {
  std::unique_ptr<char[]> buf(new char[kChunk]);
  int64_t give_up = nowMs() + limit_ms + kHostGraceMs;
  bool out_open = true;
  for (;;) {
    pollfd fds[2] = {{host_.control(), POLLIN, 0}, {out_open ? out_fd : -1, POLLIN, 0}};
    int wait = static_cast<int>(std::max<int64_t>(0, give_up - nowMs()));
    int r = poll(fds, 2, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return false;
    if (fds[1].revents) {
      ssize_t n = recv(out_fd, buf.get(), kChunk, 0);
      if (n > 0)
        out.bytes(buf.get(), static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        out_open = false;
    }
    if (fds[0].revents) {
      int none[1];
      long n = wire::recvWithFds(host_.control(), &end, sizeof end, none, 0);
      if (n != sizeof end || end.type != wire::MsgType::End) {
        drainQueued(out_fd, out);
        return false;
      }
      drainQueued(out_fd, out);  // the End message comes after all of the child's output
      return true;
    }
  }
}

// Delivers what is queued on the output socket now, and no more: a program
// the script left running may hold the socket's other end and keep writing.
void Bridge::drainQueued(int out_fd, Output& out) {
  int queued = 0;
  if (ioctl(out_fd, FIONREAD, &queued) != 0) return;
  char buf[65536];
  while (queued > 0) {
    ssize_t n = recv(out_fd, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(queued)), 0);
    if (n <= 0) break;
    out.bytes(buf, static_cast<size_t>(n));
    queued -= static_cast<int>(n);
  }
}

int32_t Bridge::finish(const wire::EndMsg& end, int memfd, uint32_t limit_ms, Output& out) {
  switch (end.kind) {
    case wire::EndKind::Finished: {
      auto bytes = wire::readAll(memfd);
      auto result = bytes ? wire::decodeResult(*bytes) : std::nullopt;
      if (!result) {
        out.text(notice("The PHP engine ended the run without its result"));
        return ZELTOPHP_CRASHED;
      }
      read_back_ = formatReadBack(result->get);
      // As a process status, the way `php` reports exit(): 0..255.
      return static_cast<int32_t>(static_cast<uint32_t>(result->exit_status) & 0xFF);
    }
    case wire::EndKind::TimedOut:
      out.text(notice("The script was stopped: it ran longer than the wall-clock limit of " + secondsText(limit_ms)));
      return ZELTOPHP_TIMED_OUT;
    case wire::EndKind::Signaled:
      out.text(notice("The PHP engine crashed while running the script (" + signalText(end.value) +
                      ") and the run was stopped"));
      return ZELTOPHP_CRASHED;
    case wire::EndKind::Exited:
      out.text(notice("The PHP engine ended while running the script, without finishing it (exit code " +
                      std::to_string(end.value) + ")"));
      return ZELTOPHP_CRASHED;
    case wire::EndKind::NoChild:
    default:
      out.text(notice(std::string("The PHP engine could not start the run: ") + strerror(end.value)));
      return ZELTOPHP_NO_ENGINE;
  }
}

Bridge& bridge() {
  // Lives until the library is unloaded; its HostLink then ends the host.
  static Bridge b;
  return b;
}

}  // namespace
}  // namespace zeltophp

extern "C" {

ZELTOPHP_API int32_t ExecutePHP(const char* path, OutputCharProc out) {
  return zeltophp::bridge().run(zeltophp::wire::RunKind::File, path, out);
}

ZELTOPHP_API int32_t ExecuteCode(const char* code, OutputCharProc out) {
  return zeltophp::bridge().run(zeltophp::wire::RunKind::Code, code, out);
}

ZELTOPHP_API void RegisterVariables(const char* vars) { zeltophp::bridge().registerVariables(vars); }

ZELTOPHP_API const char* GetArray(void) { return zeltophp::bridge().readBack(); }

}  // extern "C"

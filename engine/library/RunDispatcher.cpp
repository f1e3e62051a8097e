// The four entries of the bridge contract and the extension. A run: the
// request goes straight to a child the engine host forked ahead, on that
// child's own socket; the child's output streams back in its own pipe and is
// handed to the callback byte by byte (or in blocks) as it arrives; the
// child's Result on the socket, or else the host's End message naming the
// child, says how the run ended (see wire.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DiagnosticsTable.h"
#include "Clock.h"
#include "RunRequestCopy.h"
#include "HostLink.h"
#include "RunLimits.h"
#include "VariablesText.h"
#include "Wire.h"
#include "zeltophp.h"

namespace zeltophp {
namespace {

// max_execution_time (30 s) counts CPU time only; the wall clock stops what it
// cannot, such as sleep(). The host enforces the limit; the library gives it
// this much longer before it takes the host for hung.
constexpr uint32_t kDefaultWallLimitMs = 35000;
constexpr int kHostGraceMs = 5000;
// After a Stop, how long the host may take to say the child is gone before it
// is taken for hung (it answers within a millisecond or so).
constexpr int kStopGraceMs = 2000;
constexpr size_t kChunk = 1024 * 1024;
constexpr size_t kSmallRead = 64 * 1024;
constexpr long kTrickleWaitNs = 200 * 1000;
constexpr long kFirstOutputWaitNs = 1000 * 1000;
// Output held for a response that has not come (a program the script started
// printing before PHP sent anything): past this much it is given up on, as
// for a run that ends before it. Leaving the pipe unread instead could keep
// the script waiting for that program until the wall-clock limit.
constexpr size_t kHeldMax = 16 * kChunk;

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

std::string stoppedNotice() { return notice("The script was stopped by the user"); }

// Where a run's output goes: to the caller's callback byte by byte, or in
// blocks to on_output. For a caller that asks for the response first
// (on_response), it is given once, before any output: the run's own output
// that comes before it is held (up to kHeldMax), and a notice or the run's
// end without one gives status 0 first.
class Output {
 public:
  explicit Output(OutputCharProc out, ResponseCallbacks calls = {}) : out_(out), calls_(calls) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // What the run printed, in the order its pipe gave it.
  void run(const char* p, size_t n) {
    if (!awaitsResponse()) {
      deliver(p, n);
      return;
    }
    held_.append(p, n);
    if (held_.size() >= kHeldMax) respond(0, "");
  }
  bool awaitsResponse() const { return calls_.on_response && !responded_; }
  // The response, unless one was given already; then the output held for it.
  void respond(int32_t status, const std::string& headers) {
    if (!awaitsResponse()) return;
    responded_ = true;
    calls_.on_response(calls_.context, status, headers.c_str());
    std::string held;
    held.swap(held_);
    deliver(held.data(), held.size());
  }
  // The library's own text, a notice.
  void text(const std::string& s) {
    respond(0, "");
    deliver(s.data(), s.size());
  }
  // The run is over, however it ended.
  void finish() { respond(0, ""); }

 private:
  void deliver(const char* p, size_t n) {
    if (n == 0) return;
    if (calls_.on_output) {
      calls_.on_output(calls_.context, p, n);
      return;
    }
    if (!out_) return;
    for (size_t i = 0; i < n; ++i) out_(static_cast<unsigned char>(p[i]));
  }

  OutputCharProc out_;
  ResponseCallbacks calls_;
  bool responded_ = false;
  std::string held_;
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

// The engine settings file, where the host looks for it (see host_web.h), and
// what it was when last seen: when it changes, the host is started again, so
// that the next run has the new settings (and shows a broken line in them).
std::string settingsPath() {
  if (const char* env = getenv("ZELTOPHP_INI"); env && *env) return env;
  std::string host = HostLink::hostPath();
  size_t slash = host.rfind('/');
  return (slash == std::string::npos ? std::string(".") : host.substr(0, slash)) + "/zeltophp.ini";
}

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

// How a run ended, as the library saw it. StopUnanswered: the host did not
// end the child in time after a Stop.
struct RunEnd {
  enum How { Done, HostEnd, HostLost, StopUnanswered } how = HostLost;
  wire::EndMsg end;  // for HostEnd
};

// What the extension's result reports besides the code. The texts and the
// table point into the library's copy of the run, or at static empties.
struct RunReport {
  int64_t wall_time_ns = 0;
  int64_t peak_memory = -1;
  int32_t status = 0;
  int32_t diagnostics_count = 0;
  const ZeltoPhpDiagnostic* diagnostics = DiagnosticsTable::none();
  const char* headers = "";
  const char* errors = "";
  uint64_t errors_length = 0;
};

class Bridge {
 public:
  Bridge();
  ~Bridge();
  // `report`, when given, is filled before the library is let go: another
  // thread's run cannot change what it points to until that run starts.
  // `web`: the extension's request, whose web request (versions 3 and 4) the run answers.
  int32_t run(wire::RunKind kind, const char* text, Output& out, RunReport* report = nullptr,
              const ZeltoRunRequest* web = nullptr);
  void registerVariables(const char* vars);
  const char* readBack();
  // Any thread: asks the run in progress to stop. False when none is.
  bool requestStop();

 private:
  int32_t runLocked(wire::RunKind kind, const char* text, Output& out, const ZeltoRunRequest* web);
  void beginStoppable();
  void endStoppable();
  bool sendRun(const std::string& body, int body_fd, uint32_t limit_ms, HostLink::Spare& spare, std::string& why);
  RunEnd pump(int out_fd, int sock, uint32_t limit_ms, Output& out, std::string& result);
  static void drainQueued(int out_fd, Output& out);
  int32_t finishDone(const std::string& result, Output& out);
  static int32_t finishHostEnd(const wire::EndMsg& end, uint32_t limit_ms, Output& out);

  std::mutex mu_;
  HostLink host_;
  std::unique_ptr<char[]> buf_;  // output is read into it, kChunk bytes
  pid_t run_pid_ = -1;  // the child that has the current run
  std::vector<Pair> pairs_;
  PrivateFolder private_folder_;  // sessions and uploads of this program's runs
  std::string read_back_;
  DiagnosticsTable diagnostics_;  // of the last run
  int64_t peak_memory_ = -1;  // of the current run, once its Result came

  // Stopping: any thread may ask while a run is in progress (under stop_mu_,
  // never under mu_, which the run holds); the eventfd wakes the run's wait.
  std::mutex stop_mu_;
  bool in_run_ = false;
  std::atomic<bool> stop_requested_{false};
  int stop_fd_ = -1;

  int32_t status_ = 0;
  std::string headers_;
  std::string errors_;
  std::optional<FileStamp> settings_;  // as the running host read it
};

Bridge::Bridge() : stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Bridge::~Bridge() {
  if (stop_fd_ >= 0) close(stop_fd_);
}

bool Bridge::requestStop() {
  std::lock_guard lock(stop_mu_);
  if (!in_run_ || stop_fd_ < 0) return false;
  if (!stop_requested_.exchange(true)) {
    uint64_t one = 1;
    if (write(stop_fd_, &one, sizeof one) < 0) {
      // Cannot fail for an eventfd far from its maximum.
    }
  }
  return true;
}

void Bridge::beginStoppable() {
  std::lock_guard lock(stop_mu_);
  in_run_ = true;
}

void Bridge::endStoppable() {
  std::lock_guard lock(stop_mu_);
  in_run_ = false;
  if (stop_requested_.exchange(false)) {
    // A stop that came too late for the run must not stop the next one.
    uint64_t count;
    if (read(stop_fd_, &count, sizeof count) < 0) {
      // Already read by the run's wait.
    }
  }
}

thread_local bool t_in_run = false;

int32_t Bridge::run(wire::RunKind kind, const char* text, Output& out, RunReport* report,
                    const ZeltoRunRequest* web) {
  // A refused run reports nothing of the run in progress, whose copy is
  // changing under it.
  if (report) *report = RunReport();
  if (t_in_run) {
    out.text(notice("A PHP run was started from inside the output of another run; it was not run"));
    return ZELTOPHP_BUSY;
  }
  // Waiting for another thread's run could be waiting for good (its callback
  // may wait for this thread): a run in progress refuses the call instead.
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) {
    out.text(notice("A PHP run was started while another run was in progress; it was not run"));
    return ZELTOPHP_BUSY;
  }
  int64_t started = nowNs();  // the run's own time, from when it holds the library
  t_in_run = true;
  peak_memory_ = -1;
  beginStoppable();
  int32_t code = runLocked(kind, text, out, web);
  out.finish();
  endStoppable();
  t_in_run = false;
  if (report) {
    report->wall_time_ns = nowNs() - started;
    report->peak_memory = peak_memory_;
    report->status = status_;
    report->diagnostics = diagnostics_.entries(&report->diagnostics_count);
    report->headers = headers_.c_str();
    report->errors = errors_.c_str();
    report->errors_length = errors_.size();
  }
  return code;
}

// Neither entry waits for a run in progress (its own thread holds the lock
// when called from the output callback): the call is refused instead.
void Bridge::registerVariables(const char* vars) {
  if (t_in_run) return;
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return;
  pairs_ = parseVariablesText(vars ? vars : "");
}

const char* Bridge::readBack() {
  if (t_in_run) return "";
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return "";
  return read_back_.c_str();
}

int32_t Bridge::runLocked(wire::RunKind kind, const char* text, Output& out, const ZeltoRunRequest* web) {
  read_back_.clear();
  diagnostics_.clear();
  status_ = 0;
  headers_.clear();
  errors_.clear();
  wire::Request req;
  req.kind = kind;
  req.get = std::move(pairs_);
  pairs_.clear();
  std::string bad;
  if (!copyWebRequest(web, req, bad)) {
    out.text(notice(bad));
    return ZELTOPHP_BAD_ARGUMENT;
  }
  if (!text) {
    out.text(notice(kind == wire::RunKind::File ? "No script file was given to run" : "No script text was given to run"));
    return ZELTOPHP_BAD_ARGUMENT;
  }
  req.text = text;
  if (const char* agent = getenv("ZELTOPHP_USER_AGENT")) req.user_agent = agent;
  if (char* cwd = req.cwd.empty() ? getcwd(nullptr, 0) : nullptr) {
    req.cwd = cwd;
    free(cwd);
  }
  uint32_t limit = wallLimitMs();
  req.session_dir = private_folder_.sessions();
  // Uploaded files go to a folder of the run's own, which goes with the run
  // whatever became of the child (PHP removes them only when it ends well).
  struct RunFolder {
    std::string path;
    ~RunFolder() {
      if (!path.empty()) removeTree(path);
    }
  } uploads;
  if (isMultipart(req.content_type)) req.upload_dir = uploads.path = private_folder_.newRunFolder();

  // A short request (the usual) travels in the Run message itself.
  std::string body = wire::encode(req);
  Fd body_fd(body.size() > wire::kInlineMax ? wire::bodyFd(body) : -1);
  if (body.size() > wire::kInlineMax && body_fd.fd < 0) {
    out.text(notice(std::string("The PHP engine could not be given the run: ") + strerror(errno)));
    return ZELTOPHP_NO_ENGINE;
  }
  if (stop_requested_) {
    out.text(stoppedNotice());
    return ZELTOPHP_STOPPED;
  }
  // A stat per run: what an edited settings file costs is one host start.
  FileStamp settings = stampOf(settingsPath());
  if (settings_ && !(*settings_ == settings)) host_.drop();
  settings_ = settings;
  std::string why;
  HostLink::Spare spare;
  if (!sendRun(body, body_fd.fd, limit, spare, why)) {
    out.text(notice("The PHP engine could not be started: " + why));
    return ZELTOPHP_NO_ENGINE;
  }
  Fd sock(spare.sock), out_r(spare.out);

  std::string result;
  RunEnd end = pump(out_r.fd, sock.fd, limit, out, result);
  switch (end.how) {
    case RunEnd::Done:
      return finishDone(result, out);
    case RunEnd::HostEnd:
      return finishHostEnd(end.end, limit, out);
    case RunEnd::StopUnanswered:
      host_.drop();
      out.text(stoppedNotice());
      return ZELTOPHP_STOPPED;
    case RunEnd::HostLost:
    default:
      host_.drop();
      // The host that would have ended the run's process group is gone; the run's
      // child, a group leader, dies with it (parent-death signal), the rest of its
      // group would live on. The group's id stays taken while any member lives.
      if (run_pid_ > 0) kill(-run_pid_, SIGKILL);
      out.text(notice("The PHP engine stopped unexpectedly during the run"));
      return ZELTOPHP_NO_ENGINE;
  }
}

// Hands the run to a spare child of the host, starting a host if needed. A
// host or spare that died since the last run only shows now; then the run
// goes to the next spare, or to a new host.
bool Bridge::sendRun(const std::string& body, int body_fd, uint32_t limit_ms, HostLink::Spare& spare,
                     std::string& why) {
  wire::RunMsg msg;
  msg.wall_limit_ms = limit_ms;
  int host_failures = 0;
  for (int attempt = 0; attempt < 4 && host_failures < 2; ++attempt) {
    if (!host_.ensure(why)) return false;
    if (!host_.takeSpare(spare, why, attempt == 0)) {
      host_.drop();
      ++host_failures;
      continue;
    }
    if (wire::sendBody(spare.sock, &msg, sizeof msg, body, body_fd)) {
      run_pid_ = spare.pid;
      return true;
    }
    close(spare.sock);
    close(spare.out);
    why = std::string("the engine did not take the run: ") + strerror(errno);
  }
  return false;
}

// Streams output until the child's Result (kept in `result`) or the host's
// End for this run. The output received so far has been delivered however
// the run ended.
RunEnd Bridge::pump(int out_fd, int sock, uint32_t limit_ms, Output& out, std::string& result) {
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
                     {host_.control(), POLLIN, 0},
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
      stop.pid = run_pid_;
      give_up = nowMs() + kStopGraceMs;
      trickle = false;
      if (!wire::sendWithFds(host_.control(), &stop, sizeof stop, nullptr, 0)) give_up = nowMs();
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
      HostLink::Heard heard = host_.hear(end.end);
      if (heard == HostLink::Heard::Gone || (heard == HostLink::Heard::End && end.end.pid == run_pid_)) {
        drainQueued(out_fd, out);  // the child is gone: all its output is queued
        if (heard == HostLink::Heard::Gone) end.how = RunEnd::HostLost;
        return end;
      }
    }
  }
}

// Delivers what is queued in the output pipe now, and no more: a program the
// script left running may hold the pipe's other end and keep writing.
void Bridge::drainQueued(int out_fd, Output& out) {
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

int32_t Bridge::finishDone(const std::string& bytes, Output& out) {
  auto result = wire::decodeResult(bytes);
  if (!result) {
    out.text(notice("The PHP engine ended the run without its result"));
    return ZELTOPHP_CRASHED;
  }
  // A run whose PHP never sent its headers (the child sends them at the
  // latest while its request shuts down) is answered with what it kept.
  out.respond(result->status, result->headers);
  read_back_ = formatReadBack(result->get);
  diagnostics_.assign(std::move(result->diagnostics));
  peak_memory_ = result->peak_memory;
  status_ = result->status;
  headers_ = std::move(result->headers);
  errors_ = std::move(result->errors);
  // As a process status, the way `php` reports exit(): 0..255.
  return static_cast<int32_t>(static_cast<uint32_t>(result->exit_status) & 0xFF);
}

int32_t Bridge::finishHostEnd(const wire::EndMsg& end, uint32_t limit_ms, Output& out) {
  switch (end.kind) {
    case wire::EndKind::TimedOut:
      out.text(notice("The script was stopped: it ran longer than the wall-clock limit of " + secondsText(limit_ms)));
      return ZELTOPHP_TIMED_OUT;
    case wire::EndKind::Stopped:
      out.text(stoppedNotice());
      return ZELTOPHP_STOPPED;
    case wire::EndKind::Signaled:
      out.text(notice("The PHP engine crashed while running the script (" + signalText(end.value) +
                      ") and the run was stopped"));
      return ZELTOPHP_CRASHED;
    case wire::EndKind::Exited:
      if (end.value == kOutOfMemoryExit) {
        // As PHP's own fatal error of memory_limit, status 255.
        out.text(notice("Out of memory: the run reached its cap of " +
                        std::to_string(runAddressSpaceCap() >> 20) + " MiB of address space and was stopped"));
        return 255;
      }
      out.text(notice("The PHP engine ended while running the script, without finishing it (exit code " +
                      std::to_string(end.value) + ")"));
      return ZELTOPHP_CRASHED;
    default:
      out.text(notice("The PHP engine ended the run in a way it does not know (" + std::to_string(end.value) + ")"));
      return ZELTOPHP_CRASHED;
  }
}

Bridge& bridge() {
  // Lives until the library is unloaded; its HostLink then ends the host.
  static Bridge b;
  return b;
}

// The size a caller's result must have for the library to fill `field`.
#define ZELTOPHP_COVERS(field) (offsetof(ZeltoRunResult, field) + sizeof(ZeltoRunResult::field))

// Fills what the caller's size covers, a table or text with its count or
// length only when it covers both; nothing past it is written.
void fillResult(ZeltoRunResult& result, int32_t code, const RunReport& report) {
  const uint32_t size = result.size;
  result.code = code;
  if (size >= ZELTOPHP_COVERS(wall_time_ns)) result.wall_time_ns = report.wall_time_ns;
  if (size >= ZELTOPHP_COVERS(peak_memory)) result.peak_memory = report.peak_memory;
  if (size >= ZELTOPHP_COVERS(status)) result.status = report.status;
  if (size >= ZELTOPHP_COVERS(diagnostics)) {
    result.diagnostics_count = report.diagnostics_count;
    result.diagnostics = report.diagnostics;
  }
  if (size >= ZELTOPHP_COVERS(headers)) result.headers = report.headers;
  if (size >= ZELTOPHP_COVERS(errors_length)) {
    result.errors = report.errors;
    result.errors_length = report.errors_length;
  }
}

}  // namespace
}  // namespace zeltophp

extern "C" {

ZELTOPHP_API int32_t ExecutePHP(const char* path, OutputCharProc out_proc) {
  zeltophp::Output out(out_proc);
  return zeltophp::bridge().run(zeltophp::wire::RunKind::File, path, out);
}

ZELTOPHP_API int32_t ExecuteCode(const char* code, OutputCharProc out_proc) {
  zeltophp::Output out(out_proc);
  return zeltophp::bridge().run(zeltophp::wire::RunKind::Code, code, out);
}

ZELTOPHP_API void RegisterVariables(const char* vars) { zeltophp::bridge().registerVariables(vars); }

ZELTOPHP_API const char* GetArray(void) { return zeltophp::bridge().readBack(); }

ZELTOPHP_API int32_t ExecuteRun(const ZeltoRunRequest* request, ZeltoRunResult* result) {
  using zeltophp::wire::RunKind;
  constexpr uint32_t kRequestNeeds = offsetof(ZeltoRunRequest, out) + sizeof(OutputCharProc);
  bool result_ok = result && result->size >= ZELTOPHP_COVERS(code);
  zeltophp::RunReport report;
  if (!request || request->size < kRequestNeeds || !result_ok ||
      (request->kind != ZELTOPHP_RUN_CODE && request->kind != ZELTOPHP_RUN_FILE)) {
    if (result_ok) zeltophp::fillResult(*result, ZELTOPHP_BAD_ARGUMENT, report);
    // A caller that waits for the response hears that none comes.
    if (request && request->size >= kRequestNeeds)
      zeltophp::Output(nullptr, zeltophp::responseCallbacks(request)).finish();
    return ZELTOPHP_BAD_ARGUMENT;
  }
  RunKind kind = request->kind == ZELTOPHP_RUN_FILE ? RunKind::File : RunKind::Code;
  zeltophp::Output out(request->out, zeltophp::responseCallbacks(request));
  int32_t code = zeltophp::bridge().run(kind, request->text, out, &report, request);
  zeltophp::fillResult(*result, code, report);
  return code;
}

ZELTOPHP_API int32_t StopRun(void) { return zeltophp::bridge().requestStop() ? 1 : 0; }

}  // extern "C"

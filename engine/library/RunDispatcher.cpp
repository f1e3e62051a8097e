// A run: the request goes straight to a child the engine host forked ahead, on that
// child's own socket; the child's output streams back in its own pipe and is handed
// to the callback byte by byte (or in blocks) as it arrives; the child's Result on
// the socket, or else the host's End message naming the child, says how the run
// ended (see Wire.h).
#include "RunDispatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Clock.h"
#include "EngineSettingsFile.h"
#include "Notices.h"
#include "RunLimits.h"
#include "VariablesText.h"

namespace zeltophp {
namespace {

// max_execution_time (30 s) counts CPU time only; the wall clock stops what it
// cannot, such as sleep(). The host enforces the limit.
constexpr uint32_t kDefaultWallLimitMs = 35000;

uint32_t wallLimitMs() {
  const char* env = getenv("ZELTOPHP_TEST_WALL_LIMIT_MS");
  if (!env || !*env) return kDefaultWallLimitMs;
  char* end = nullptr;
  long v = strtol(env, &end, 10);
  if (*end != '\0' || v <= 0 || v > INT_MAX) return kDefaultWallLimitMs;
  return static_cast<uint32_t>(v);
}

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

// The descriptor ZELTOPHP_PHASES_FD names, open for writing; -1 without one.
int phasesFd() {
  const char* env = getenv("ZELTOPHP_PHASES_FD");
  if (!env || !*env) return -1;
  char* end = nullptr;
  long fd = strtol(env, &end, 10);
  if (*end != '\0' || fd < 0 || fd > INT_MAX || fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
  return static_cast<int>(fd);
}

// A run started from inside the output of another on the same thread.
thread_local bool t_in_run = false;

}  // namespace

RunDispatcher::RunDispatcher(PrivateFolder* shared)
    : private_folder_(shared ? *shared : own_folder_),
      stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      pump_(stop_fd_),
      phases_fd_(phasesFd()) {}

RunDispatcher::~RunDispatcher() {
  if (stop_fd_ >= 0) close(stop_fd_);
}

bool RunDispatcher::requestStop() {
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

void RunDispatcher::beginStoppable() {
  std::lock_guard lock(stop_mu_);
  in_run_ = true;
}

void RunDispatcher::endStoppable() {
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

int32_t RunDispatcher::run(wire::RunKind kind, const char* text, RunOutput& out, RunReport* report,
                           const ZeltoRunRequest* web) {
  // A refused run reports nothing of the run in progress, whose copy is
  // changing under it.
  if (report) *report = RunReport();
  if (t_in_run) {
    out.text(notice("Скрипт запущен из вывода другого скрипта и не выполнен"));
    return ZELTOPHP_BUSY;
  }
  // Waiting for another thread's run could be waiting for good (its callback
  // may wait for this thread): a run in progress refuses the call instead.
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) {
    out.text(notice("Скрипт запущен, пока выполнялся другой, и не выполнен"));
    return ZELTOPHP_BUSY;
  }
  phases_ = {};
  phases_.stamp(wire::Phase::LibraryEntered);
  const int64_t started =
      phases_.at(wire::Phase::LibraryEntered);  // the run's own time, from when it holds the library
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
    report->variables_as_sent = read_back_pending_;
  }
  phases_.stamp(wire::Phase::LibraryReturning);
  if (phases_fd_ >= 0) reportPhases();
  return code;
}

void RunDispatcher::reportPhases() {
  // One record of the whole table per run, never waited for: a full pipe drops it
  // (the reader takes what it needs), a descriptor gone for good ends the reports.
  if (write(phases_fd_, phases_.ns.data(), sizeof phases_.ns) < 0 && errno != EAGAIN && errno != EINTR) phases_fd_ = -1;
}

bool RunDispatcher::startHost() {
  if (t_in_run) return false;
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return false;
  // The host reads the settings files as it starts: the user's is made first.
  dropHostsOfOldSettings();
  std::string why;  // a host that cannot start says why at the first run
  return host_.start(why);
}

void RunDispatcher::dropHostsOfOldSettings() {
  const std::string host_path = HostLink::hostPath();
  if (host_path != user_settings_for_) {
    // An installed copy's user finds his own settings file, with its example (or the
    // lines an earlier version read beside the library), from the first start on; an
    // existing one (or anything else there) is left as it is. Once per load of the
    // library and engine host.
    user_settings_for_ = host_path;
    const EngineSettingsFiles files = engineSettingsFiles(host_path);
    if (files.installed) makeUserSettingsFile(files.user_file, userSettingsText(files));
  }
  if (settings_.changed(host_path)) {
    host_.drop();
    debug_host_.drop();
  }
}

// Neither entry waits for a run in progress (its own thread holds the lock
// when called from the output callback): the call is refused instead.
void RunDispatcher::registerVariables(const char* vars) {
  if (t_in_run) return;
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return;
  // Kept as it came: the run child reads the pairs out of the text itself.
  variables_.assign(vars ? vars : "");
}

const char* RunDispatcher::readBack() {
  if (t_in_run) return "";
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return "";
  if (read_back_pending_) {
    read_back_ = readBackOfSent(read_back_of_sent_);
    read_back_of_sent_ = std::string();
    read_back_pending_ = false;
  }
  return read_back_.c_str();
}

int32_t RunDispatcher::runLocked(wire::RunKind kind, const char* text, RunOutput& out, const ZeltoRunRequest* web) {
  read_back_.clear();
  read_back_of_sent_ = std::string();
  read_back_pending_ = false;
  diagnostics_.clear();
  status_ = 0;
  headers_.clear();
  errors_.clear();
  wire::Request req;
  req.kind = kind;
  req.variables = std::move(variables_);
  variables_.clear();
  std::string bad;
  DebugClient debugger;
  if (!copyWebRequest(web, req, bad) || !copyDebugClient(web, debugger, bad)) {
    out.text(notice(bad));
    return ZELTOPHP_BAD_ARGUMENT;
  }
  if (!text) {
    out.text(notice(kind == wire::RunKind::File ? "Не задан файл скрипта для выполнения"
                                                : "Не задан текст скрипта для выполнения"));
    return ZELTOPHP_BAD_ARGUMENT;
  }
  req.text = text;
  constexpr uint32_t kAsWorkerNeeds = offsetof(ZeltoRunRequest, as_worker) + sizeof(int32_t);
  req.as_worker = web && web->size >= kAsWorkerNeeds && web->as_worker == 1 && !debugger.active() ? 1 : 0;
  if (const char* agent = getenv("ZELTOPHP_USER_AGENT")) req.user_agent = agent;
  // Read at each run: the program's server may be another from run to run.
  if (const char* site = getenv("ZELTOPHP_OWN_SITE")) req.own_site = site;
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
  phases_.stamp(wire::Phase::RequestEncoded);
  Fd body_fd(body.size() > wire::kInlineMax ? wire::bodyFd(body) : -1);
  if (body.size() > wire::kInlineMax && body_fd.fd < 0) {
    out.text(notice(std::string("Движку PHP не удалось передать выполнение: ") + strerror(errno)));
    return ZELTOPHP_NO_ENGINE;
  }
  if (stop_requested_) {
    out.text(stoppedNotice());
    return ZELTOPHP_STOPPED;
  }
  dropHostsOfOldSettings();
  HostLink& host = debugger.active() ? debug_host_ : host_;
  if (debugger.active()) debug_host_.setDebugClient(debugger);
  std::string why;
  HostLink::Spare spare;
  if (!sendRun(host, body, body_fd.fd, limit, req.as_worker != 0, spare, why)) {
    out.text(notice("Не удалось запустить движок PHP: " + why));
    return ZELTOPHP_NO_ENGINE;
  }
  // Closed when this call returns: the child, which sent its result, waits for
  // that hang-up before it ends and before the host forks the next spare.
  Fd sock(spare.sock), out_r(spare.out);

  std::string result;
  RunEnd end = pump_.pump(host, {out_r.fd, sock.fd, run_pid_}, limit, out, result);
  phases_.stamp(wire::Phase::LibraryHeardResult);
  switch (end.how) {
    case RunEnd::Done: {
      bool serves_again = false;
      const int32_t code = finishDone(result, req.variables, out, serves_again);
      if (serves_again && req.as_worker) {
        // The child waits on this socket for the next page's request.
        host.keepWorker({run_pid_, std::exchange(sock.fd, -1), std::exchange(out_r.fd, -1)});
      }
      return code;
    }
    case RunEnd::HostEnd: return finishHostEnd(end.end, limit, out);
    case RunEnd::StopUnanswered:
      host.drop();
      out.text(stoppedNotice());
      return ZELTOPHP_STOPPED;
    case RunEnd::HostLost:
    default:
      host.drop();
      // The host that would have ended the run's process group is gone; the run's
      // child, a group leader, dies with it (parent-death signal), the rest of its
      // group would live on. The group's id stays taken while any member lives.
      if (run_pid_ > 0) kill(-run_pid_, SIGKILL);
      out.text(notice("Движок PHP неожиданно остановился во время выполнения"));
      return ZELTOPHP_NO_ENGINE;
  }
}

// Hands the run to a spare child of the host, starting a host if needed. A
// host or spare that died since the last run only shows now; then the run
// goes to the next spare, or to a new host.
bool RunDispatcher::sendRun(HostLink& host, const std::string& body, int body_fd, uint32_t limit_ms, bool as_worker,
                            HostLink::Spare& spare, std::string& why) {
  wire::RunMsg msg;
  msg.wall_limit_ms = limit_ms;
  // A page's request goes to a worker when one waits; one that has ended since refuses
  // the run, and it goes to a spare.
  while (as_worker && host.takeWorker(spare)) {
    if (wire::sendBody(spare.sock, &msg, sizeof msg, body, body_fd)) {
      phases_.stamp(wire::Phase::SpareTaken);
      phases_.stamp(wire::Phase::RunSent);
      run_pid_ = spare.pid;
      return true;
    }
    close(spare.sock);
    close(spare.out);
  }
  int host_failures = 0;
  for (int attempt = 0; attempt < 4 && host_failures < 2; ++attempt) {
    if (!host.ensure(why)) return false;
    if (!host.takeSpare(spare, why, attempt == 0)) {
      host.drop();
      ++host_failures;
      continue;
    }
    phases_.stamp(wire::Phase::SpareTaken);
    if (wire::sendBody(spare.sock, &msg, sizeof msg, body, body_fd)) {
      phases_.stamp(wire::Phase::RunSent);
      run_pid_ = spare.pid;
      return true;
    }
    close(spare.sock);
    close(spare.out);
    why = std::string("движок не принял выполнение: ") + strerror(errno);
  }
  return false;
}

int32_t RunDispatcher::finishDone(const std::string& bytes, std::string& variables, RunOutput& out,
                                  bool& serves_again) {
  auto result = wire::decodeResult(bytes);
  if (!result) {
    out.text(notice("Движок PHP закончил выполнение, не передав его результат"));
    return ZELTOPHP_CRASHED;
  }
  // A run whose PHP never sent its headers (the child sends them at the
  // latest while its request shuts down) is answered with what it kept.
  out.respond(result->status, result->headers);
  phases_.takeChildPhases(result->phases);
  read_back_ = std::move(result->read_back);
  read_back_pending_ = result->variables_as_sent != 0;
  if (read_back_pending_) read_back_of_sent_ = std::move(variables);
  diagnostics_.assign(std::move(result->diagnostics));
  peak_memory_ = result->peak_memory;
  status_ = result->status;
  headers_ = std::move(result->headers);
  errors_ = std::move(result->errors);
  serves_again = result->serves_again != 0;
  // As a process status, the way `php` reports exit(): 0..255.
  return static_cast<int32_t>(static_cast<uint32_t>(result->exit_status) & 0xFF);
}

int32_t RunDispatcher::finishHostEnd(const wire::EndMsg& end, uint32_t limit_ms, RunOutput& out) {
  switch (end.kind) {
    case wire::EndKind::TimedOut: out.text(timedOutNotice(limit_ms)); return ZELTOPHP_TIMED_OUT;
    case wire::EndKind::Stopped: out.text(stoppedNotice()); return ZELTOPHP_STOPPED;
    case wire::EndKind::Signaled: out.text(crashedNotice(end.value)); return ZELTOPHP_CRASHED;
    case wire::EndKind::Exited:
      if (end.value == kOutOfMemoryExit) {
        // As PHP's own fatal error of memory_limit, status 255.
        out.text(outOfMemoryNotice());
        return 255;
      }
      out.text(notice("Движок PHP завершился во время выполнения скрипта, не закончив его (код выхода " +
                      std::to_string(end.value) + ")"));
      return ZELTOPHP_CRASHED;
    default:
      out.text(notice("Движок PHP закончил выполнение неизвестным образом (" + std::to_string(end.value) + ")"));
      return ZELTOPHP_CRASHED;
  }
}

}  // namespace zeltophp

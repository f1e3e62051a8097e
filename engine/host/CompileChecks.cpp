#include "CompileChecks.h"

#include "DiagnosticsHook.h"
#include "PhpEngine.h"
#include "RunState.h"

#include "Clock.h"
#include "HostGuard.h"
#include "Wire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

extern "C" {
#include <main/php.h>
#include <main/php_main.h>
#include <Zend/zend_exceptions.h>
}

namespace zeltophp::host {
namespace {

constexpr int kCtl = wire::kHostControlFd;
constexpr char kCodeName[] = "Command line code";
// A compile that takes longer is a compiler gone astray: megabytes compile in well
// under a second.
constexpr int64_t kCheckLimitMs = 20000;

struct CheckChild {
  pid_t pid = -1;
  int pidfd = -1;
  uint32_t id = 0;
  int64_t deadline_ms = 0;
  explicit operator bool() const { return pid > 0; }
};

void sendChecked(uint32_t id, wire::EndKind ended, int32_t value) {
  wire::CheckedMsg m;
  m.id = id;
  m.ended = static_cast<uint32_t>(ended);
  m.value = value;
  wire::sendWithFds(kCtl, &m, sizeof m, nullptr, 0);
}

// The text a check compiles and the name PHP's messages give it: a code run's own, or
// the file of a file run, read here as PHP would read it.
bool sourceOf(const wire::Request& request, std::string& text, std::string& name) {
  if (request.kind == wire::RunKind::Code) {
    text = request.text;
    name = request.script_file.empty() ? kCodeName : request.script_file;
    return true;
  }
  std::ifstream in(request.text, std::ios::binary);
  if (!in) return false;
  std::ostringstream whole;
  whole << in.rdbuf();
  text = whole.str();
  name = request.text;
  return true;
}

// Compiles as the run would, and keeps nothing of it: the child ends right after.
// Only trivially destructible locals inside the try: a bailout jumps out of it.
void compileOnly(const std::string& text, const char* name, bool as_file) {
  zend_string* source = zend_string_init(text.data(), text.size(), 0);
  CG(compiler_options) = ZEND_COMPILE_DEFAULT_FOR_EVAL;
  zend_try {
    zend_compile_string(source, name,
                        as_file ? ZEND_COMPILE_POSITION_AT_OPEN_TAG : ZEND_COMPILE_POSITION_AFTER_OPEN_TAG);
    // A syntax error is a ParseError thrown by the compiler: reported as PHP
    // reports one it did not catch, so that the diagnostic is what a run shows.
    if (EG(exception)) zend_exception_error(EG(exception), E_ERROR);
  }
  zend_end_try();
}

[[noreturn]] void checkChild(const wire::Request& request, uint32_t id) {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) {
    // The folder went away: a relative file name is then not found.
  }
  RunState run;
  serveRun(run);
  std::string text, name;
  const bool as_file = request.kind == wire::RunKind::File || request.code_is_file != 0;
  if (!sourceOf(request, text, name)) _exit(124);
  if (!startRequest(run)) _exit(123);
  // A text of megabytes compiles into more than the scripts' memory_limit; the
  // address-space cap of a run still holds.
  zend_set_memory_limit(static_cast<size_t>(-1) >> 1);
  PG(during_request_startup) = 0;
  beginDiagnostics(run, name, false);
  compileOnly(text, name.c_str(), as_file);
  wire::Result result;
  result.diagnostics = takeDiagnostics(run);
  result.exit_status = std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                                   [](const wire::Diagnostic& d) { return (d.type & E_FATAL_ERRORS) != 0; })
                           ? 255
                           : 0;
  const std::string encoded = wire::encode(result);
  int body_fd = -1;
  if (encoded.size() > wire::kInlineMax && (body_fd = wire::bodyFd(encoded)) < 0) _exit(121);
  wire::CheckedMsg head;
  head.id = id;
  if (!wire::sendBody(kCtl, &head, sizeof head, encoded, body_fd)) _exit(122);
  _exit(0);
}

CheckChild forkCheck(const wire::Request& request, uint32_t id) {
  const pid_t host = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != host) _exit(0);
    guard::enterRun();
    checkChild(request, id);
  }
  CheckChild c;
  if (pid < 0) return c;
  guard::placeChild(pid);
  c.pid = pid;
  c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  c.id = id;
  c.deadline_ms = nowMs() + kCheckLimitMs;
  return c;
}

// Reaps the child and tells the library how it ended, unless it sent its Checked.
void reapCheck(CheckChild& c, bool killed, wire::EndKind why) {
  guard::endGroup(c.pid);
  if (killed) kill(c.pid, SIGKILL);
  int status = 0;
  while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed)
    sendChecked(c.id, why, 0);
  else if (WIFSIGNALED(status))
    sendChecked(c.id, wire::EndKind::Signaled, WTERMSIG(status));
  else if (WEXITSTATUS(status) != 0)
    sendChecked(c.id, wire::EndKind::Exited, WEXITSTATUS(status));
  if (c.pidfd >= 0) close(c.pidfd);
  c = CheckChild{};
}

}  // namespace

void serveCompileChecks() {
  CheckChild child;
  for (;;) {
    pollfd fds[2] = {{kCtl, POLLIN, 0}, {child.pidfd, POLLIN, 0}};
    const int wait = child ? static_cast<int>(std::clamp<int64_t>(child.deadline_ms - nowMs(), 0, INT32_MAX)) : -1;
    const int r = poll(fds, child ? 2 : 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (fds[0].revents) {
      wire::CheckMsg head;
      wire::ReceivedBody body;
      const long n = wire::recvBody(kCtl, &head, sizeof head, body);
      if (n <= 0) {
        if (child) reapCheck(child, true, wire::EndKind::Stopped);
        _exit(0);
      }
      if (n >= static_cast<long>(sizeof head) && head.type == wire::MsgType::Check) {
        // A newer text replaces the one in progress.
        if (child) reapCheck(child, true, wire::EndKind::Stopped);
        const auto request = wire::decodeRequest(body.view());
        if (!request)
          sendChecked(head.id, wire::EndKind::Exited, 120);
        else if (!(child = forkCheck(*request, head.id)))
          sendChecked(head.id, wire::EndKind::Exited, 125);
      }
      continue;
    }
    if (!child) continue;
    if (child.pidfd < 0 || (fds[1].revents != 0))
      reapCheck(child, false, wire::EndKind::Exited);
    else if (nowMs() >= child.deadline_ms)
      reapCheck(child, true, wire::EndKind::TimedOut);
  }
}

}  // namespace zeltophp::host

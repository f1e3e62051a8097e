#include "CompileChecker.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Clock.h"
#include "zeltophp.h"

namespace zeltophp {
namespace {

// The host's own limit on a compile is 20 s; past this it is taken for hung.
constexpr int kAnswerWaitMs = 30000;

}  // namespace

CompileChecker::CompileChecker() : host_(wire::kCompileChecksArgument) {}

CompileChecker::Outcome CompileChecker::check(const wire::Request& request) {
  // Each caller's own: another thread's check never changes what this one returned.
  static thread_local DiagnosticsTable table;
  table.clear();
  Outcome outcome;
  const int64_t started = nowNs();
  const std::string body = wire::encode(request);
  int body_fd = -1;
  if (body.size() > wire::kInlineMax && (body_fd = wire::bodyFd(body)) < 0) {
    outcome.code = ZELTOPHP_NO_ENGINE;
    return outcome;
  }
  outcome.code = ZELTOPHP_NO_ENGINE;
  // A host that died while idle may not look dead yet when the check is sent: the
  // check lost with it is sent once more, to a new one.
  for (int attempt = 0; attempt < 2 && outcome.code == ZELTOPHP_NO_ENGINE; ++attempt) {
    Sent sent;
    if (!send(body, body_fd, sent)) {
      if (sent.host <= 0) break;  // no host could be started
      continue;
    }
    {
      std::lock_guard lock(read_mu_);
      outcome.code = awaitChecked(sent, table);
    }
    close(sent.sock);
  }
  if (body_fd >= 0) close(body_fd);
  outcome.wall_time_ns = nowNs() - started;
  outcome.diagnostics = table.entries(&outcome.diagnostics_count);
  return outcome;
}

bool CompileChecker::send(const std::string& body, int body_fd, Sent& sent) {
  std::lock_guard lock(send_mu_);
  // A host that read settings files changed since compiles as the next run would not.
  if (settings_.changed(HostLink::hostPath())) host_.drop();
  std::string why;
  if (!host_.ensure(why)) return false;
  sent.host = host_.pid();
  sent.sock = fcntl(host_.control(), F_DUPFD_CLOEXEC, 0);
  if (sent.sock < 0) return false;
  wire::CheckMsg head;
  head.id = sent.id = ++last_id_;
  if (wire::sendBody(host_.control(), &head, sizeof head, body, body_fd)) return true;
  close(sent.sock);
  host_.drop();
  return false;
}

void CompileChecker::dropHost(pid_t host) {
  std::lock_guard lock(send_mu_);
  // Unless another check has started a new one since.
  if (host_.pid() == host) host_.drop();
}

int32_t CompileChecker::awaitChecked(const Sent& sent, DiagnosticsTable& table) {
  const int64_t until = nowMs() + kAnswerWaitMs;
  for (;;) {
    pollfd p{sent.sock, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, until - nowMs())));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      dropHost(sent.host);
      return ZELTOPHP_TIMED_OUT;
    }
    wire::CheckedMsg head;
    wire::ReceivedBody body;
    const long n = wire::recvBody(sent.sock, &head, sizeof head, body);
    if (n <= 0) {
      dropHost(sent.host);
      return ZELTOPHP_NO_ENGINE;
    }
    // The answer to an earlier check (one ended by this one, or given up on) is
    // not this one's.
    if (n < static_cast<long>(sizeof head) || head.type != wire::MsgType::Checked || head.id != sent.id) continue;
    switch (static_cast<wire::EndKind>(head.ended)) {
      case wire::EndKind::Signaled: return ZELTOPHP_CRASHED;
      case wire::EndKind::TimedOut: return ZELTOPHP_TIMED_OUT;
      case wire::EndKind::Stopped: return ZELTOPHP_STOPPED;
      case wire::EndKind::Exited: return head.value == 124 ? ZELTOPHP_BAD_ARGUMENT : ZELTOPHP_NO_ENGINE;
      default: break;
    }
    auto result = wire::decodeResult(body.view());
    if (!result) return ZELTOPHP_CRASHED;
    table.assign(std::move(result->diagnostics));
    return result->exit_status;
  }
}

}  // namespace zeltophp

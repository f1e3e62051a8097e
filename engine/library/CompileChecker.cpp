#include "CompileChecker.h"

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
  std::lock_guard lock(mu_);
  Outcome outcome;
  const int64_t started = nowNs();
  table_.clear();
  outcome.code = checkLocked(request);
  outcome.wall_time_ns = nowNs() - started;
  outcome.diagnostics = table_.entries(&outcome.diagnostics_count);
  return outcome;
}

int32_t CompileChecker::checkLocked(const wire::Request& request) {
  // A host that read settings files changed since compiles as the next run would not.
  if (settings_.changed(HostLink::hostPath())) host_.drop();
  const std::string body = wire::encode(request);
  int body_fd = -1;
  if (body.size() > wire::kInlineMax && (body_fd = wire::bodyFd(body)) < 0) return ZELTOPHP_NO_ENGINE;
  int32_t code = ZELTOPHP_NO_ENGINE;
  // A host that died while idle may not look dead yet when the check is sent: the
  // check lost with it is sent once more, to a new one.
  for (int attempt = 0; attempt < 2 && code == ZELTOPHP_NO_ENGINE; ++attempt) {
    std::string why;
    if (!host_.ensure(why)) break;
    wire::CheckMsg head;
    head.id = ++last_id_;
    if (!wire::sendBody(host_.control(), &head, sizeof head, body, body_fd)) {
      host_.drop();
      continue;
    }
    code = awaitChecked(head.id);
  }
  if (body_fd >= 0) close(body_fd);
  return code;
}

int32_t CompileChecker::awaitChecked(uint32_t id) {
  const int64_t until = nowMs() + kAnswerWaitMs;
  for (;;) {
    pollfd p{host_.control(), POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, until - nowMs())));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      host_.drop();
      return ZELTOPHP_TIMED_OUT;
    }
    wire::CheckedMsg head;
    wire::ReceivedBody body;
    const long n = wire::recvBody(host_.control(), &head, sizeof head, body);
    if (n <= 0) {
      host_.drop();
      return ZELTOPHP_NO_ENGINE;
    }
    // An answer to an earlier check (one this library gave up on) is not this one's.
    if (n < static_cast<long>(sizeof head) || head.type != wire::MsgType::Checked || head.id != id) continue;
    switch (static_cast<wire::EndKind>(head.ended)) {
      case wire::EndKind::Signaled: return ZELTOPHP_CRASHED;
      case wire::EndKind::TimedOut: return ZELTOPHP_TIMED_OUT;
      case wire::EndKind::Stopped: return ZELTOPHP_STOPPED;
      case wire::EndKind::Exited: return head.value == 124 ? ZELTOPHP_BAD_ARGUMENT : ZELTOPHP_NO_ENGINE;
      default: break;
    }
    auto result = wire::decodeResult(body.view());
    if (!result) return ZELTOPHP_CRASHED;
    table_.assign(std::move(result->diagnostics));
    return result->exit_status;
  }
}

}  // namespace zeltophp

#include "RunOutput.h"

namespace zeltophp {

void RunOutput::run(const char* p, size_t n) {
  if (!awaitsResponse()) {
    deliver(p, n);
    return;
  }
  held_.append(p, n);
  // Leaving the pipe unread instead could keep the script waiting for that program
  // until the wall-clock limit.
  if (held_.size() >= kHeldMax) respond(0, "");
}

void RunOutput::respond(int32_t status, const std::string& headers) {
  if (!awaitsResponse()) return;
  responded_ = true;
  calls_.on_response(calls_.context, status, headers.c_str());
  std::string held;
  held.swap(held_);
  deliver(held.data(), held.size());
}

void RunOutput::text(const std::string& s) {
  respond(0, "");
  deliver(s.data(), s.size());
}

void RunOutput::deliver(const char* p, size_t n) {
  if (n == 0) return;
  if (calls_.on_output) {
    calls_.on_output(calls_.context, p, n);
    return;
  }
  if (!out_) return;
  for (size_t i = 0; i < n; ++i) out_(static_cast<unsigned char>(p[i]));
}

}  // namespace zeltophp

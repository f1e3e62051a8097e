#include "Notices.h"

#include <string.h>

#include "RunLimits.h"

namespace zeltophp {
namespace {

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

}  // namespace

std::string notice(const std::string& text) { return "<br />\n<b>Fatal error</b>:  " + text + "<br />\n"; }

std::string stoppedNotice() { return notice("The script was stopped by the user"); }

std::string timedOutNotice(uint32_t limit_ms) {
  return notice("The script was stopped: it ran longer than the wall-clock limit of " + secondsText(limit_ms));
}

std::string crashedNotice(int sig) {
  return notice("The PHP engine crashed while running the script (" + signalText(sig) + ") and the run was stopped");
}

std::string outOfMemoryNotice() {
  return notice("Out of memory: the run reached its cap of " + std::to_string(runAddressSpaceCap() >> 20) +
                " MiB of address space and was stopped");
}

}  // namespace zeltophp

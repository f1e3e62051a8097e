// The library's own notices in a run's output: what it says when a run ends in a way
// that is not the script's, or does not start. Each is HTML in the form PHP gives its
// own fatal errors with html_errors on.
#ifndef ZELTOPHP_LIBRARY_NOTICES_H
#define ZELTOPHP_LIBRARY_NOTICES_H

#include <cstdint>
#include <string>

namespace zeltophp {

// `text` (HTML already) as a fatal error's notice.
std::string notice(const std::string& text);

// The run was stopped by the user (StopRun).
std::string stoppedNotice();

// The run reached the wall-clock limit of `limit_ms`.
std::string timedOutNotice(uint32_t limit_ms);

// The run child was killed by signal `sig`.
std::string crashedNotice(int sig);

// The run reached its address-space cap (runAddressSpaceCap()).
std::string outOfMemoryNotice();

}  // namespace zeltophp

#endif

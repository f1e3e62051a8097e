// The operating-system limits of one run, known to the host (which sets them)
// and to the library (which names them in its notices).
#ifndef ZELTOPHP_COMMON_RUN_LIMITS_H
#define ZELTOPHP_COMMON_RUN_LIMITS_H

#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace zeltophp {

// The address space one run may take: half of the machine's memory, at least
// 1 GiB, at most 4 GiB. memory_limit is the script's to raise; this is not.
inline size_t runAddressSpaceCap() {
  constexpr size_t kGiB = size_t(1) << 30;
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  size_t half = pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) / 2 : kGiB;
  return std::clamp(half, kGiB, 4 * kGiB);
}

// The exit code of a run child whose PHP gave up for want of memory (an
// allocation failed at the cap, and PHP called exit()).
constexpr int kOutOfMemoryExit = 124;

}  // namespace zeltophp

#endif

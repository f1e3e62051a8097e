// The one clock of the library and the host: CLOCK_MONOTONIC, which no change of the
// wall time moves (the wall-clock limit of a run is measured with it).
#ifndef ZELTOPHP_COMMON_CLOCK_H
#define ZELTOPHP_COMMON_CLOCK_H

#include <time.h>

#include <cstdint>

namespace zeltophp {

inline int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline int64_t nowMs() { return nowNs() / 1000000; }

}  // namespace zeltophp

#endif

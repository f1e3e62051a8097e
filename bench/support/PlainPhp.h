// The PHP every benchmark runs, ours and `php`'s alike: the extensions Debian enables
// for the packages scripts/install-deps.sh installs, and nothing the machine enabled
// besides (Xdebug would be in every figure otherwise).
#pragma once

#include <cstdlib>

namespace bench {

// Names the benchmarks' own settings folder in PHP_INI_SCAN_DIR for this process and
// every process it starts (the engine's host, `php`, `php -S`), unless the caller's
// environment already names one. Call first in main().
inline void usePlainPhp()
{
    setenv("PHP_INI_SCAN_DIR", ZELTO_BENCH_PHP_SCAN_DIR, 0);
}

} // namespace bench

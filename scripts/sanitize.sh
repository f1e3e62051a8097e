#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (ZELTO_SANITIZE: the engine host with UBSan only) and runs them; any
# finding, a leak included, fails the run.
#
# What runs: every piece, app/ without the browser (its text commands and its run
# session), so every test binary but those that load QtWebEngine. Left out, with the
# reason:
#  - the viewer, the main window, the program and the tests that need them (the rest
#    of label app, e2e, about's main-window case, install): they load QtWebEngine, in
#    which Chromium's own code reports new-delete-type-mismatch and leaks under ASan
#    (none of it in the project's code; an ASan option to let that pass would let the
#    project's own pass too), and the install cases preload a probe into the program,
#    which ASan refuses ("ASan runtime does not come first"). tests/about's AboutWindow
#    case is built only with the program, so it is left out with them.
#  - the benchmarks.
# The library libzeltophp.so and the fake bridge libraries are dlopen'ed into the tests
# and built with both sanitizers; the engine host is a program of its own and runs
# under UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELTO_SANITIZE=ON -DZELTO_BUILD_BENCH=OFF \
  -DZELTO_PIECES="platform;bridge;server;debugger;editor;settings;components;engine;app" -DZELTO_WITH_BROWSER=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QT_QPA_PLATFORM=offscreen
# halt_on_error and exitcode: the first finding ends the test as failed; detect_leaks:
# leaks too, less the system libraries' lifetime caches of lsan.supp.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=67"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

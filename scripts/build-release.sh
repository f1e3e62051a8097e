#!/usr/bin/env bash
# Builds everything as a Release build (-O3, what a packager or a user who wants the
# fastest program makes) into build-release/, the compiler's warnings as errors as in the
# project's own builds (ZELTO_WERROR=ON: a Release build leaves them warnings by
# default). Runs nothing: CI's check that the optimiser's warnings stop no build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTO_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

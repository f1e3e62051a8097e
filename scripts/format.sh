#!/usr/bin/env bash
# Lays out the project's own sources as .clang-format says (in place). With file names,
# only those files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/sources.sh"
tool=$(zelto_clang_format)
cd "$root"
if [ $# -gt 0 ]; then
  printf '%s\n' "$@"
else
  zelto_sources "$root"
fi | xargs -r -d '\n' -P "$(nproc)" -n 16 "$tool" -i --style=file

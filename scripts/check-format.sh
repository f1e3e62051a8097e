#!/usr/bin/env bash
# Fails, naming the files, when a source of the project's own differs from its layout as
# .clang-format says. Changes nothing; scripts/format.sh lays the files out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/sources.sh"
tool=$(zelto_clang_format)
cd "$root"
export tool
differing=$(zelto_sources "$root" | xargs -r -d '\n' -P "$(nproc)" -n 8 sh -c '
  for f in "$@"; do
    "$tool" --dry-run --Werror --style=file --ferror-limit=1 "$f" >/dev/null 2>&1 || echo "$f"
  done' sh | sort)
if [ -n "$differing" ]; then
  count=$(printf '%s\n' "$differing" | wc -l)
  echo "These $count files differ from their layout (scripts/format.sh lays them out):"
  printf '  %s\n' $differing
  exit 1
fi
echo "Every source is laid out as .clang-format says."

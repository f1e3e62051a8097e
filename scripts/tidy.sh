#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) over the project's own .cpp files and headers, in
# parallel, with the normal build's compile commands (build/, configured and built first:
# the sources include what moc makes). Fails on any finding, printing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
tool=clang-tidy-14
command -v "$tool" >/dev/null || tool=clang-tidy
if ! "$tool" --version | grep -q 'version 14\.'; then
  echo "clang-tidy 14 is needed (Debian 12: apt-get install clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ ! -f "$build/compile_commands.json" ]; then
  cmake "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" >/dev/null

# The project's own sources: the compile commands' files outside the build folders.
# (-Wno-error below: the build's -Werror would make clang's own warnings, which the
# build's compiler does not give, into errors that no check list can leave out.)
files=$(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or rel.split(os.sep)[0].startswith("build") or not path.endswith(".cpp"):
        continue
    if path not in seen:
        seen.add(path)
        print(path)
PY
)
filter="^$root/(app|bench|bridge|components|debugger|editor|engine|platform|server|settings|tests)/"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export tool build filter out
failed=0
printf '%s\n' "$files" | xargs -d '\n' -P "$(nproc)" -n 1 sh -c '
  log="$out/$(printf %s "$1" | tr / _).log"
  "$tool" -p "$build" --quiet --extra-arg=-Wno-error --header-filter="$filter" "$1" >"$log" 2>&1 || echo "$1" >>"$out/failed"
' sh || failed=1
if [ -s "$out/failed" ] || [ $failed -ne 0 ]; then
  for f in $(sort "$out/failed" 2>/dev/null); do
    cat "$out/$(printf %s "$f" | tr / _).log"
  done
  echo "clang-tidy found something in $(wc -l <"$out/failed" 2>/dev/null || echo some) files (above)." >&2
  exit 1
fi
echo "clang-tidy: $(printf '%s\n' "$files" | wc -l) files, nothing found."

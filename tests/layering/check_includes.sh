#!/usr/bin/env bash
# The folders' dependencies run one way: each folder of the program includes only the
# folders it may use (its own and those listed for it), never one that uses it. Fails,
# naming the file and the include, for any other project include.
#   check_includes.sh <source root>
set -euo pipefail
root=$1
cd "$root"

# folder: the project folders it may include besides its own
declare -A allowed=(
  [platform]=""
  [bridge]="platform"
  [server]="platform"
  [editor]="platform debugger"
  [settings]="platform editor"
  [components]="platform"
  [engine]=""
  [debugger]=""
  [app/editing]="platform editor"
  [app/viewer]="platform bridge server components"
  [app/run]="platform bridge server editor debugger app/editing"
  [app/debug]="platform debugger"
  [app/debugrun]="platform editor debugger app/run app/debug"
  [app/window]="platform bridge server editor settings components debugger app/editing app/viewer app/run app/debug app/debugrun"
)
# Every project include names a path from the root; these are its first parts.
project_roots="platform|bridge|server|editor|settings|components|engine|debugger|app"

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  ok=("$folder" ${allowed[$folder]})
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    good=0
    for prefix in "${ok[@]}"; do
      case $target in "$prefix"/*) good=1 ;; esac
    done
    if [ $good -eq 0 ]; then
      echo "$file includes $target, which $folder may not use"
      status=1
    fi
  done < <(grep -rnE "^#include \"($project_roots)/" "$folder" --include='*.cpp' --include='*.h' --include='*.c' | cut -d: -f1,3-)
done
exit $status

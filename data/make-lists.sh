#!/bin/sh
# Makes the three reference lists of the workbench from its own PHP engine,
# run through libzeltophp.so by zeltophp-run, one name per line:
#   functions.lst  the engine's internal functions, sorted
#   consts.lst     its constants, sorted
#   vars.lst       its superglobals and predefined variables, "$" included
# Usage: data/make-lists.sh [BIN_DIR]   (default: build/bin beside data/)
# Build first: cmake --build build --target zeltophp-run
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/bin"}
run="$bin/zeltophp-run"
if [ ! -x "$run" ]; then
  echo "make-lists.sh: $run not found; build the zeltophp-run target first" >&2
  exit 1
fi

# Writes the output of one engine run to a list, only when the run succeeded,
# so that a failing engine never leaves a half-written list behind.
make_list() {
  list=$1
  code=$2
  tmp="$here/.$list.tmp"
  if ! "$run" -r "$code" > "$tmp" 2>/dev/null || [ ! -s "$tmp" ] || grep -q '<b>' "$tmp"; then
    rm -f "$tmp"
    echo "make-lists.sh: the engine could not make $list" >&2
    exit 1
  fi
  mv "$tmp" "$here/$list"
  echo "$list: $(wc -l < "$here/$list") names"
}

make_list functions.lst '
$names = get_defined_functions()["internal"];
sort($names, SORT_STRING);
echo implode("\n", $names), "\n";'

make_list consts.lst '
$names = array_keys(get_defined_constants());
sort($names, SORT_STRING);
echo implode("\n", $names), "\n";'

# $GLOBALS is always there but not among its own keys; $_SERVER, $_ENV and
# $_REQUEST are made on first mention; $_SESSION and $http_response_header
# appear when a session starts or an HTTP stream is opened.
make_list vars.lst '
$_SERVER; $_ENV; $_REQUEST;
$names = array_merge(["GLOBALS"], array_keys($GLOBALS));
if (extension_loaded("session")) $names[] = "_SESSION";
if (in_array("http", stream_get_wrappers(), true)) $names[] = "http_response_header";
foreach (array_unique($names) as $n) echo "$", $n, "\n";'

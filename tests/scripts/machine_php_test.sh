#!/usr/bin/env bash
# This machine's PHP after scripts/install-deps.sh ran (CI runs it first, on a machine
# without Xdebug): when the script installed Xdebug, Xdebug is enabled for none of the
# machine's PHP SAPIs, `php -m` does not list it and a run of the engine (the embed
# SAPI, as the program runs) does not load it, unless the machine's administrator
# enabled it since (phpenmod). An Xdebug that was there before the script is the
# machine's own: nothing of it to check (the test is skipped, saying so).
set -euo pipefail
run_tool=${1:-}
record=${ZELTO_DEPS_RECORD:-/var/lib/zeltophp-deps/xdebug}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ ! -f "$record" ]; then
  echo "SKIP: install-deps.sh did not install Xdebug on this machine (it was there before, or the script never ran): $record is missing"
  exit 77
fi

# The machine's own PHP settings, not the tests' extension set ctest names.
unset PHP_INI_SCAN_DIR
by_admin=no
for sapi in $(phpquery -v 8.2 -S); do
  state=$(phpquery -v 8.2 -s "$sapi" -m xdebug 2>&1 || true)
  case $state in
    *"Enabled for $sapi by maintainer script"*) fail "Xdebug is enabled for PHP's $sapi SAPI by its package: $state" ;;
    *"Enabled for $sapi by local administrator"*) by_admin=yes ;;
  esac
done
if [ "$by_admin" = yes ]; then
  echo "SKIP: the machine's administrator enabled Xdebug after install-deps.sh disabled it"
  exit 77
fi

modules=$(php -m)
if grep -qix xdebug <<<"$modules"; then fail "php -m lists Xdebug: $(phpquery -v 8.2 -s cli -m xdebug 2>&1)"; fi
if [ -n "$run_tool" ]; then
  loaded=$("$run_tool" -r "echo extension_loaded('xdebug') ? 'loaded' : 'not loaded';")
  [ "$loaded" = "not loaded" ] || fail "a run of the engine has Xdebug: $loaded"
fi
echo "PASS: Xdebug, installed by install-deps.sh, is disabled for the machine's PHP"

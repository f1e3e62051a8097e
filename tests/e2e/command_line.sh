#!/usr/bin/env bash
# The command line as Linux programs have it: --help and --version print and end with 0,
# without a display; an unknown option ends with an error and the usage.
set -euo pipefail
bin=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ZeltoPHP" --help) || fail "--help did not end with 0"
grep -q 'Использование: zeltophp \[ФАЙЛ\]' <<<"$out" || fail "--help printed: $out"
grep -q -- '--version' <<<"$out" || fail "the usage does not name --version"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ZeltoPHP" --version) || fail "--version did not end with 0"
[ "$out" = "Zelto PHP 2.0" ] || fail "--version printed: $out"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
set +e
err=$(QT_QPA_PLATFORM=offscreen "$bin/ZeltoPHP" --bogus 2>&1 >/dev/null)
status=$?
set -e
[ $status -eq 2 ] || fail "--bogus ended with $status"
grep -q 'неизвестный параметр «--bogus»' <<<"$err" || fail "--bogus said: $err"
grep -q 'Использование' <<<"$err" || fail "--bogus gave no usage"
echo "PASS: --help, --version and a refused option"

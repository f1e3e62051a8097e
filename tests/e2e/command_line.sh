#!/usr/bin/env bash
# The command line as Linux programs have it: --help and --version print and end with 0,
# without a display; an unknown option or a second file ends with status 2 and the usage,
# with a display or without.
set -euo pipefail
bin=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ZeltoPHP" --help) || fail "--help did not end with 0"
grep -q 'Использование: zeltophp \[ФАЙЛ\]' <<<"$out" || fail "--help printed: $out"
grep -q -- '--version' <<<"$out" || fail "the usage does not name --version"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ZeltoPHP" --version) || fail "--version did not end with 0"
[ "$out" = "Zelto PHP 2.0" ] || fail "--version printed: $out"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# A refusal: what was given, what it said, and where. Without a display (no DISPLAY, no
# WAYLAND_DISPLAY, no platform asked for) it is said before Qt looks for one; "-title"
# is Qt's own only on X11, so the offscreen platform leaves it to the program.
refusals=(
  "no display|--bogus|неизвестный параметр «--bogus»"
  "no display|one.php two.php|лишний файл «two.php»"
  "no display|-platform xcb --bogus|неизвестный параметр «--bogus»"
  "offscreen|--bogus|неизвестный параметр «--bogus»"
  "offscreen|-title x|неизвестный параметр «-title»"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r where given said <<<"$refusal"
  read -r -a arguments <<<"$given"
  if [ "$where" = offscreen ]; then
    starter=(env QT_QPA_PLATFORM=offscreen)
  else
    starter=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  fi
  set +e
  err=$("${starter[@]}" timeout 60 "$bin/ZeltoPHP" "${arguments[@]}" 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -eq 2 ] || fail "$given ($where) ended with $status: $err"
  grep -qF "zeltophp: $said" <<<"$err" || fail "$given ($where) said: $err"
  grep -q 'Использование: zeltophp \[ФАЙЛ\]' <<<"$err" || fail "$given ($where) gave no usage: $err"
done
echo "PASS: --help, --version and refused options and files, with a display and without"

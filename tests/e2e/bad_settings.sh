#!/usr/bin/env bash
# With a window manager: settings files that hold bounds no screen can show, or that are
# no file to read (a FIFO, a link to an endless device, 20 MiB), never keep the program
# from starting, and its window fits the screen.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
ini="$BIN_COPY/ZeltoPHP.INI"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')

write_case() {
  rm -f "$ini"
  case $1 in
    huge-width) printf '[FORM]\r\nWidth=16777216\r\n' >"$ini" ;;
    largest) printf '[FORM]\r\nWidth=2147483647\r\nHeight=2147483647\r\n' >"$ini" ;;
    30000) printf '[FORM]\r\nTop=0\r\nLeft=0\r\nWidth=30000\r\nHeight=30000\r\n[EDITOR]\r\nHeight=30000\r\n' >"$ini" ;;
    negative) printf '[FORM]\r\nWidth=-500\r\nHeight=-500\r\n' >"$ini" ;;
    off-screen) printf '[FORM]\r\nTop=-90000\r\nLeft=90000\r\nWidth=600\r\nHeight=400\r\n' >"$ini" ;;
    fifo) mkfifo "$ini" ;;
    dev-zero) ln -s /dev/zero "$ini" ;;
    20MiB) { printf '[FORM]\r\nWidth=30000\r\n'; head -c $((20 << 20)) /dev/zero | tr '\0' ' '; } >"$ini" ;;
  esac
}

for c in huge-width largest 30000 negative off-screen fifo dev-zero 20MiB; do
  write_case "$c"
  e2e_start_program "$root" "$BIN_COPY"
  sleep 0.5
  read -r x y w h <<<"$(e2e_outer_bounds "$WINDOW")"
  [ "$w" -le "$screen_w" ] && [ "$h" -le "$screen_h" ] ||
    e2e_fail "$c: the window is ${w}x${h}, the screen ${screen_w}x${screen_h}"
  [ $((x + w)) -gt 0 ] && [ "$x" -lt "$screen_w" ] && [ $((y + h)) -gt 0 ] && [ "$y" -lt "$screen_h" ] ||
    e2e_fail "$c: the window at $x $y ${w}x${h} is on no screen"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  rm -rf "$WORK_DIR"
  WORK_DIR=
  echo "ok: $c ($x $y ${w}x${h})"
done
echo "PASS: every settings file let the program start with a window that fits the screen"

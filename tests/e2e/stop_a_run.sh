#!/usr/bin/env bash
# A user runs a script that never ends: the running window comes up over the main
# window, Esc stops the run, the viewer shows what the script printed and the notice,
# and the program goes on (the next run works).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"
e2e_click_editor
e2e_type_over_editor 'echo "a"; flush(); while(1);'
xdotool key --clearmodifiers F9
sleep 1
running=$(xdotool search --all --pid "$APP_PID" --name '^Выполняется скрипт…$' 2>/dev/null | head -n 1 || true)
[ -n "$running" ] || e2e_fail "no running window a second into the run"
xwininfo -id "$running" | grep -q IsViewable || e2e_fail "the running window is not shown"
# The window painted it: its pixels are not all one colour.
colours=$(import -window "$running" -format '%k' info: 2>/dev/null || echo 0)
[ "${colours:-0}" -gt 1 ] || e2e_fail "the running window is blank"
xdotool key --clearmodifiers Escape

page=""
for _ in $(seq 1 50); do
  page=$(python3 "$(dirname "$0")/page_text.py" "$DEBUG_PORT" 2>/dev/null || true)
  case "$page" in *"остановлен пользователем"*) break ;; esac
  sleep 0.2
done
case "$page" in
  a*"Fatal error:  Скрипт остановлен пользователем"*) ;;
  *) e2e_fail "the viewer shows '$page' instead of the output and the stop notice" ;;
esac
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
xwininfo -id "$running" | grep -q IsUnMapped || e2e_fail "the running window stayed up"

# The next run goes as ever.
e2e_type_over_editor 'echo "<title>next-", 6*7, "</title>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "next-42" 30
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: Esc in the running window stopped the run, the output and the notice are shown"

#!/usr/bin/env bash
# A user steps through a script: a click in the editor's breakpoint margin sets a
# breakpoint, Shift+F9 starts the debug run, the paused line is highlighted and the debug
# panel takes the right of the work area, the viewer shows what the script printed so
# far; F12 steps over, F7 continues to the end, and the page is the script's whole output.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
for line in '$a = 41;' 'echo "<title>debugged</title>before ";' '$b = $a + 1;' 'echo "after ", $b;'; do
  xdotool type --delay 15 "$line"
  xdotool key --clearmodifiers Return
done

# line_y, pixel, wait_pixel and the paused line's colour.
source "$(dirname "$0")/debug_common.sh"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"

xdotool mousemove $((X + 14)) "$(line_y 3)" click 1
sleep 0.3
wait_pixel $((X + 14)) "$(line_y 3)" '#D01010' || e2e_fail "no breakpoint disc after the click in the margin"

xdotool key --clearmodifiers shift+F9
wait_pixel $((X + 200)) "$(line_y 3)" "$paused" || e2e_fail "line 3 is not highlighted as paused"
[ "$(pixel $((X + 200)) "$(line_y 2)")" != "$paused" ] || e2e_fail "line 2 is highlighted too"
# The panel takes the right of the work area: the paused line ends before it.
[ "$(pixel $((X + WIDTH - 40)) "$(line_y 3)")" != "$paused" ] || e2e_fail "no debug panel at the right"
wait_page "before "
sleep 0.5
running=$(xdotool search --all --pid "$APP_PID" --name '^Выполняется скрипт…$' 2>/dev/null | head -n 1 || true)
if [ -n "$running" ] && xwininfo -id "$running" | grep -q IsViewable; then
  e2e_fail "the running window came up during the pause"
fi
import -window root "${E2E_SHOT:-/dev/null}" 2>/dev/null || true

xdotool key --clearmodifiers F12
wait_pixel $((X + 200)) "$(line_y 4)" "$paused" || e2e_fail "the step over did not pause at line 4"

xdotool key --clearmodifiers F7
wait_page "before after 42"
e2e_wait_page_title "debugged" 30
wait_pixel $((X + 200)) "$(line_y 4)" '#FFFFFF' || e2e_fail "the paused line stayed highlighted after the run"
# The panel is gone: the editor is as wide as the window again.
[ "$(pixel $((X + WIDTH - 40)) "$(line_y 4)")" = '#FFFFFF' ] || e2e_fail "the debug panel stayed after the run"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: a breakpoint set by a click paused the debug run; F12 stepped, F7 ran to the page"

#!/usr/bin/env bash
# At a pause the user's input still reaches what the pause offers: a right click on the
# breakpoint margin opens "Условие", which takes a condition (typed, Enter) that the run
# goes on with, and closes with Esc and with the window manager's close box; the bar
# between the work area and the debug panel drags the panel wider.
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debug_common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
for line in 'echo "<title>cond</title>";' 'for ($i = 1; $i <= 9; $i++):' 'echo "$i ";' '$s = $i;' 'endfor;' \
  'echo "end";'; do
  xdotool type --delay 15 "$line"
  xdotool key --clearmodifiers Return
done

debug_window_bounds
boxes() { # the visible windows titled "Условие" (xdotool's own match of the name takes no Cyrillic)
  local id
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Условие" ] && echo "$id"
  done
  return 0
}
wait_no_box() { # what: waits up to 10 s for the condition box to go
  for _ in $(seq 1 50); do
    [ -z "$(boxes)" ] && return 0
    sleep 0.2
  done
  e2e_fail "$1"
}
condition_box() { # opens "Условие" with a right click on line 4's margin; prints its id
  xdotool mousemove $((X + 14)) "$(line_y 4)" click 3
  local id=""
  for _ in $(seq 1 100); do
    id=$(boxes | tail -n 1)
    [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || e2e_fail "no condition box after a right click on the margin at a pause"
  # Keys typed before the window manager gives the box the focus would go elsewhere.
  for _ in $(seq 1 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

import -window root "${E2E_SHOT:-/dev/null}" 2>/dev/null || true
xdotool mousemove $((X + 14)) "$(line_y 4)" click 1
wait_pixel $((X + 14)) "$(line_y 4)" '#D01010' || e2e_fail "no breakpoint disc after the click in the margin"
xdotool key --clearmodifiers shift+F9
wait_pixel $((X + 200)) "$(line_y 4)" "$paused" || e2e_fail "line 4 is not highlighted as paused"
wait_page "1 "

# Esc closes the box, and so does the window manager's close box; nothing changes.
condition_box >/dev/null
xdotool key --clearmodifiers Escape
wait_no_box "Esc did not close the condition box at a pause"
box=$(condition_box)
python3 "$(dirname "$0")/wm_close.py" "$box"
wait_no_box "the close box did not close the condition box at a pause"

# A condition typed at the pause is the breakpoint's for the rest of the run.
condition_box >/dev/null
sleep 0.3
xdotool type --delay 20 '$i == 6'
xdotool key --clearmodifiers Return
wait_no_box "Enter did not close the condition box at a pause"
xdotool key --clearmodifiers F7
wait_page "1 2 3 4 5 6 "
wait_pixel $((X + 200)) "$(line_y 4)" "$paused" || e2e_fail "the run did not pause again at line 4"

# The bar left of the panel, dragged 200 pixels to the left, widens the panel over the
# paused line's right part.
bar_x=$(bar_x_beside_line 4)
probe=$((bar_x - 120))
[ "$(pixel "$probe" "$(line_y 4)")" = "$paused" ] || e2e_fail "the paused line does not reach x=$probe before the drag"
bar_y=$((Y + HEIGHT / 3))
xdotool mousemove "$bar_x" "$bar_y" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((bar_x - 20 * step)) "$bar_y"
  sleep 0.05
done
xdotool mouseup 1
for _ in $(seq 1 50); do
  [ "$(pixel "$probe" "$(line_y 4)")" != "$paused" ] && break
  sleep 0.2
done
[ "$(pixel "$probe" "$(line_y 4)")" != "$paused" ] || e2e_fail "the bar did not widen the panel at a pause"
wait_pixel $((X + 120)) "$(line_y 4)" "$paused" || e2e_fail "the paused line went with the drag"

xdotool key --clearmodifiers F7
wait_page "1 2 3 4 5 6 7 8 9 end"
e2e_wait_page_title "cond" 30
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: at a pause the condition box took a condition the run went on with, closed with Esc and its close box; the bar widened the panel"

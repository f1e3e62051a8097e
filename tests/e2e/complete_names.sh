#!/usr/bin/env bash
# A user types the start of a function's name: the list of the engine's names comes up on
# its own, Down and Enter write the chosen name (and only the name); the call's parameters
# show while its arguments are typed; Esc closes an open list and the program runs on.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"

# The engine's names are asked a moment after the start, by the engine's runner: wait
# until that has been and gone.
started=$(date +%s)
for _ in $(seq 1 150); do
  if [ $(($(date +%s) - started)) -ge 4 ] && ! pgrep -P "$APP_PID" -f zeltophp-run >/dev/null; then break; fi
  sleep 0.2
done

e2e_click_editor
e2e_type_over_editor 'echo "<title>" . str_rep'
# str_repeat comes first, str_replace next.
xdotool key --clearmodifiers Down Return
xdotool type --delay 20 '("a", "b", "xa") . "</title>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "xb" 30

# A list open over the text: Esc closes it, and does not end the program.
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 20 ' str_'
xdotool key --clearmodifiers Escape
sleep 1
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Esc with the list open ended the program"
# With nothing open, Esc ends it, as it always does.
xdotool key --clearmodifiers Escape
for _ in $(seq 1 100); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "Esc with nothing open did not end the program"
echo "PASS: the editor offers the engine's names, writes the chosen one, and Esc closes its list first"

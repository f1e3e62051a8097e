#!/usr/bin/env bash
# A user looks at and changes values during a debug run, in a window under a window
# manager: resting the pointer on a variable in the editor shows its value; a value typed
# into the variables list is what the script goes on with and prints; a watch shows the
# value of the frame selected in the stack; the uncaught exception the script ends with
# pauses the run at its line, and the panel says which and its message.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
find_on_screen() { python3 "$(dirname "$0")/screen_find.py" "$@"; }
page() { python3 "$(dirname "$0")/page_text.py" "$DEBUG_PORT" 2>/dev/null || true; }
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
for line in 'function inner($y) {' '$z = $y * 2;' 'return $z;' '}' '$a = 41; $x = 5;' '$b = inner($a) + $x;' \
  'echo "b=", $b, " ";' 'throw new RuntimeException("boom");'; do
  xdotool type --delay 15 "$line"
  xdotool key --clearmodifiers Return
done
# A breakpoint on line 3 (return $z) by its key, at the caret.
xdotool key --clearmodifiers ctrl+Home Down Down F5
sleep 0.3
xdotool key --clearmodifiers shift+F9

eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
paused=FFEE80
paused_top() { # the top of the highlighted paused line, waiting up to 15 s for one
  local top=""
  for _ in $(seq 1 75); do
    top=$(find_on_screen first-row $((X + 150)) "$Y" "$HEIGHT" "$paused")
    [ -n "$top" ] && { echo "$top"; return 0; }
    sleep 0.2
  done
  e2e_fail "no paused line is highlighted"
}
tip() { # waits up to 10 s for a value tip saying $1 (the tip's title is its text)
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  local seen
  seen=$(xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | tr '\n' '|')
  import -window root "${E2E_SHOT:-/dev/null}" 2>/dev/null || true
  e2e_fail "no value tip '$1' (windows: $seen)"
}
rest_on() { # x y: the pointer comes to rest there, as a hand's does
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool mousemove $(($1 + 1)) "$2"
}
# A variable's place on the screen: the middle of the nth name on a line of the editor.
variable_x() { # y n
  local start end
  read -r start end < <(find_on_screen runs "$1" "$X" 400 | sed -n "$2p")
  [ -n "${start:-}" ] || e2e_fail "no variable $2 on the editor's row $1"
  echo $(((start + end) / 2))
}

top=$(paused_top)
line_y() { echo $((top + 7 + 14 * ($1 - 3))); }   # line 3 is the paused one
# The pointer resting on $z of line 2 shows its value in the frame.
rest_on "$(variable_x "$(line_y 2)" 1)" "$(line_y 2)"
tip '\$z \(int\) = 82'

# The panel is the right 300 pixels of the work area: the variables ($y, $z) under the
# stack, their value column at its right edge.
value_x=$((X + WIDTH - 40))
z_row=$((Y + HEIGHT - 198))
xdotool mousemove "$value_x" "$z_row" click --repeat 2 --delay 80 1
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "100"
xdotool key --clearmodifiers Return
sleep 0.5
rest_on "$(variable_x "$(line_y 3)" 1)" "$(line_y 3)"
tip '\$z \(int\) = 100'

# A watch of $x, the caller's variable: none in inner(), 5 in {main} once that frame is
# selected in the stack.
xdotool mousemove $((X + WIDTH - 242)) $((Y + HEIGHT - 77)) click 1
sleep 0.3
xdotool type --delay 20 '$x'
xdotool key --clearmodifiers Return
watch_row=$((Y + HEIGHT - 122))
sleep 0.5
rest_on "$value_x" "$watch_row"
tip '\$x: не определено в этом кадре'
xdotool mousemove $((X + WIDTH - 260)) $((Y + HEIGHT - 288)) click 1
sleep 0.5
rest_on "$value_x" "$watch_row"
tip '\$x \(int\) = 5'
import -window root "${E2E_SHOT:-/dev/null}" 2>/dev/null || true

# On to the end: the script ends with an exception no code catches, which pauses it at
# line 8 with its message in the panel.
xdotool mousemove $((X + 100)) $((Y + 100))
xdotool key --clearmodifiers F7
for _ in $(seq 1 75); do
  [ "$(find_on_screen first-row $((X + 150)) "$Y" "$HEIGHT" "$paused")" = "$((top + 14 * 5))" ] && break
  sleep 0.2
done
[ "$(find_on_screen first-row $((X + 150)) "$Y" "$HEIGHT" "$paused")" = "$((top + 14 * 5))" ] ||
  e2e_fail "the uncaught exception did not pause the run at line 8"
read -r red_x red_y < <(find_on_screen first-red $((X + WIDTH - 300)) "$Y" 300 200)
[ -n "${red_y:-}" ] || e2e_fail "the panel shows no exception"
rest_on $((red_x + 20)) "$red_y"
tip 'Неперехваченное исключение RuntimeException: boom'

xdotool key --clearmodifiers F7
got=""
for _ in $(seq 1 75); do
  got=$(page)
  case "$got" in "b=105 "*) break ;; esac
  sleep 0.2
done
case "$got" in
  "b=105 "*"Uncaught RuntimeException: boom"*) ;;
  *) e2e_fail "the page reads '$got', not the set value's output and the exception" ;;
esac
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: hover showed values, a set value was printed, a watch followed the frame, an uncaught exception paused"

#!/usr/bin/env bash
# With a window manager, as a user would: a click into the page, Ctrl+A and Del there
# leave the editor's text whole; F9 pressed in the page still runs it. Esc with a list's
# drop-down open closes the drop-down and the program goes on; the next Esc ends it.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
sleep 0.5

page_urls() { e2e_page_titles | grep -o '"url": "http://127.0.0.1:[^"]*"' || true; }
# The window's own area on the screen: "left top width height".
client_bounds() { xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }

# Into the page, a third of the way down the window.
read -r left top width height <<<"$(client_bounds)"
xdotool mousemove $((left + width / 2)) $((top + height / 3)) click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+a
sleep 0.3
xdotool key --clearmodifiers Delete
sleep 0.3
before=$(page_urls)
xdotool key --clearmodifiers F9
for _ in $(seq 1 100); do [ "$(page_urls)" != "$before" ] && break; sleep 0.2; done
[ "$(page_urls)" != "$before" ] || e2e_fail "F9 in the page ran nothing"
e2e_wait_page_title_like "phpinfo()" 30

# The editor's text, saved as the user would, is still the initial script.
e2e_click_editor
xdotool key --clearmodifiers F2
e2e_wait_dialog 20 >/dev/null
sleep 0.5
xdotool type --delay 10 "$WORK_DIR/kept.php"
xdotool key --clearmodifiers Return
for _ in $(seq 1 50); do [ -s "$WORK_DIR/kept.php" ] && break; sleep 0.2; done
printf '$_GET["test1"] = "bye bye";\r\n      echo $_GET["test1"];\r\n      phpinfo();\r\n      $_GET["mor"]=12;\r\n' >"$WORK_DIR/initial.php"
cmp "$WORK_DIR/initial.php" "$WORK_DIR/kept.php" || e2e_fail "Ctrl+A and Del in the page changed the editor's text"

# The functions list's drop-down arrow: the list lies 8 pixels from the left and 40 from
# the strip's top, 145 wide and 21 high; the strip sits below the menu bar (about 20
# pixels high).
read -r left top width height <<<"$(client_bounds)"
xdotool mousemove $((left + 8 + 145 - 8)) $((top + 20 + 50)) click 1
sleep 1
popups_before=$(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null | wc -l)
xdotool key --clearmodifiers Escape
sleep 1.5
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Esc over the list's drop-down ended the program"
popups_after=$(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null | wc -l)
[ "$popups_after" -lt "$popups_before" ] || e2e_fail "the drop-down did not close ($popups_before windows, then $popups_after)"
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "the second Esc did not end the program"
APP_PID=
echo "PASS: the page kept its keys, F9 ran from it, and Esc closed the drop-down first"

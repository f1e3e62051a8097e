#!/usr/bin/env bash
# With a window manager, as a user would: Esc pressed in a page closes the page's own
# dialog and the program runs on; F5 pressed there loads the page again. Back in the
# editor, Esc ends the program as before.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"

# Each load of the page counts itself in the tab's session storage and writes the count
# into its title; its key handler writes the key it got and whether its dialog is still
# open there.
e2e_click_editor
e2e_type_over_editor 'echo "<title>page</title><dialog id=d>web dialog</dialog><script>var n = Number(sessionStorage.getItem(\"n\") || 0) + 1; sessionStorage.setItem(\"n\", n); document.title = \"load \" + n; d.showModal(); addEventListener(\"keydown\", e => setTimeout(() => { document.title = e.key + \" \" + (d.open ? \"open\" : \"closed\") + \" \" + n; }, 100));</script>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "load 1" 30

# Into the page, a third of the way down the window.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 3)) click 1
sleep 0.5
xdotool key --clearmodifiers Escape
e2e_wait_page_title "Escape closed 1" 20
sleep 1
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Esc in the page ended the program"

xdotool key --clearmodifiers F5
e2e_wait_page_title "load 2" 30
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"

e2e_click_editor
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "Esc in the editor did not end the program"
APP_PID=
echo "PASS: Esc closed the page's dialog, F5 loaded the page again, Esc in the editor ended the program"

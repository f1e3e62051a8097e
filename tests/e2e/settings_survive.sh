#!/usr/bin/env bash
# With a window manager: the window appears where the settings file places it; moved and
# closed, the file holds the new bounds; started again, it is where it was left.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
ini="$BIN_COPY/ZeltoPHP.INI"
printf '[FORM]\r\nTop=200\r\nLeft=300\r\nHeight=400\r\nWidth=600\r\n[EDITOR]\r\nHeight=120\r\n' >"$ini"

e2e_start_program "$root" "$BIN_COPY"
sleep 1
bounds=$(e2e_outer_bounds "$WINDOW")
[ "$bounds" = "300 200 600 400" ] || e2e_fail "the window appeared at '$bounds', not '300 200 600 400'"

xdotool windowmove "$WINDOW" 150 90
sleep 1
moved=$(e2e_outer_bounds "$WINDOW")
[ "$moved" != "$bounds" ] || e2e_fail "the window did not move"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "the window did not close"
APP_PID=
read -r ml mt mw mh <<<"$moved"
stored="$(e2e_ini_value "$ini" FORM Left) $(e2e_ini_value "$ini" FORM Top) $(e2e_ini_value "$ini" FORM Width) $(e2e_ini_value "$ini" FORM Height)"
[ "$stored" = "$ml $mt $mw $mh" ] || e2e_fail "stored '$stored', the window was at '$moved'"
[ "$(e2e_ini_value "$ini" EDITOR Height)" = "120" ] || e2e_fail "editor height not kept"

e2e_start_program "$root" "$BIN_COPY"
sleep 1
again=$(e2e_outer_bounds "$WINDOW")
[ "$again" = "$moved" ] || e2e_fail "started again at '$again', left at '$moved'"
echo "PASS: the settings carried the window's place across restarts"

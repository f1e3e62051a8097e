#!/usr/bin/env bash
# Esc pressed while typing in the editor ends the program at once and leaves the
# settings file byte for byte as it was; closing the window writes it.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_copy_program "$bin"
ini="$BIN_COPY/ZeltoPHP.INI"
printf '; kept as it is\r\n[FORM]\r\nTop=100\r\nLeft=120\r\nHeight=450\r\nWidth=650\r\n' >"$ini"
cp "$ini" "$ini.before"

e2e_start_program "$root" "$BIN_COPY"
e2e_click_editor
xdotool type --delay 20 'abc'
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "Esc did not end the program"
APP_PID=
cmp "$ini" "$ini.before" || e2e_fail "Esc changed the settings file"
echo "PASS: Esc ended the program and left the settings file untouched"

#!/usr/bin/env bash
# A user types a script into the editor and presses F9: the viewer shows its output.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
trap e2e_cleanup EXIT
e2e_env
e2e_start_display
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'echo "<title>" . (6*7) . "-" . strtoupper("ok") . "</title>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "42-OK" 30
echo "PASS: the viewer shows the typed script's output"

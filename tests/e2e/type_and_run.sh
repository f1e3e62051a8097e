#!/usr/bin/env bash
# A user types a script into the editor and presses F9: the viewer shows its output.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"
e2e_click_editor
e2e_type_over_editor 'echo "<title>" . (6*7) . "-" . strtoupper("ok") . "</title>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "42-OK" 30
echo "PASS: the viewer shows the typed script's output"

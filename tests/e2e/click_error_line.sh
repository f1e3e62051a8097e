#!/usr/bin/env bash
# A user runs a script with a warning on line 3, clicks the warning in the viewer, and
# types at the caret: the text lands at the start of line 3 (the next run says so).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
# Line 1: a large font, so that the warning is a large target; the page's title comes
# last, from $t when it is set.
xdotool type --delay 15 'register_shutdown_function(function () { global $t; echo "<title>", $t ?? "ran", "</title>"; }); echo "<style>body{font-size:40px;margin:0}</style>";'
xdotool key --clearmodifiers Return
xdotool type --delay 15 '$a = 1;'
xdotool key --clearmodifiers Return
xdotool type --delay 15 'echo $x;'
xdotool key --clearmodifiers F9
e2e_wait_page_title "ran" 30
sleep 1

# The warning's frame: below the first line of the page (the frame's leading break),
# left in the viewer, which lies under the menu bar and the 73-pixel toolbar strip.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove $((X + 60)) $((Y + 180)) click 1
sleep 1
[ -n "${E2E_SHOT:-}" ] && import -window root "$E2E_SHOT"
xdotool type --delay 15 '$t = "caret on line " . __LINE__; '
xdotool key --clearmodifiers F9
e2e_wait_page_title "caret on line 3" 30
echo "PASS: a click on the warning put the caret at the start of line 3"

#!/usr/bin/env bash
# A user types a line with a syntax error and pauses: without running anything, the line
# gets its mark (F8 takes the caret there, which it does only to a marked line). The
# user fixes the line at the caret and runs the script (the page says where the caret
# was); once the text compiles the mark is gone (F8 then leaves the caret where it is).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
# Line 1: the page's title, from $t once the script is over.
xdotool type --delay 15 'register_shutdown_function(function () { global $t; echo "<title>", $t ?? "ran", "</title>"; });'
xdotool key --clearmodifiers Return
xdotool type --delay 15 '$b = 2;'
xdotool key --clearmodifiers Return
xdotool type --delay 15 '$a = '
# The check comes a while after the last key; a loaded machine may take seconds more.
# Until the mark is there F8 leaves the caret on line 1 and the text typed there makes
# the next run's title say so.
sleep 3
xdotool key --clearmodifiers ctrl+Home
xdotool key --clearmodifiers F8
xdotool type --delay 15 '$t ??= "mark on line " . __LINE__; //'
xdotool key --clearmodifiers F9
e2e_wait_page_title "mark on line 3" 30
echo "PASS: the line with the error was marked before anything ran"

# The text compiles now: its mark goes, and F8 has nowhere to go.
sleep 3
xdotool key --clearmodifiers ctrl+Home
xdotool key --clearmodifiers F8
xdotool type --delay 15 '$t = "caret on line " . __LINE__; '
xdotool key --clearmodifiers F9
e2e_wait_page_title "caret on line 1" 30
echo "PASS: the mark went once the text compiled"

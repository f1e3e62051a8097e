#!/usr/bin/env bash
# A user puts the caret on a call of a function the text defines further down and
# presses Ctrl+B (Правка › Перейти к определению): the caret goes to the definition's
# line, where the text the user types lands (the next run's title says which line).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 'shout();'
xdotool key --clearmodifiers Return
xdotool type --delay 15 'register_shutdown_function(function () { global $t; echo "<title>", $t ?? "ran", "</title>"; });'
xdotool key --clearmodifiers Return
xdotool type --delay 15 'function shout() {}'
xdotool key --clearmodifiers ctrl+Home Right Right
xdotool key --clearmodifiers ctrl+b
xdotool key --clearmodifiers Home
xdotool type --delay 15 '$t = "caret on line " . __LINE__; '
xdotool key --clearmodifiers F9
e2e_wait_page_title "caret on line 3" 30
echo "PASS: Ctrl+B took the caret to the definition on line 3"

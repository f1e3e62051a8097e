#!/usr/bin/env bash
# A user writes a form and its handler in one script, runs it, types a name into the
# page's field and presses Enter: the viewer shows the handler's greeting. Alt+Left then
# shows the form page again, Alt+Right the greeting.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
trap e2e_cleanup EXIT
e2e_env
e2e_start_display
e2e_start_program "$root" "$bin"
e2e_click_editor
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 'if (isset($_POST["name"])) { $n = htmlspecialchars($_POST["name"]); echo "<title>Hello, $n</title>Hello, $n"; }'
xdotool key --clearmodifiers Return
xdotool type --delay 15 'else { echo "<title>form</title><form method=post><input name=name style=\"font-size:40px;width:90%\"></form>"; }'
xdotool key --clearmodifiers F9
e2e_wait_page_title "form" 30
sleep 1

# The field: at the top of the viewer, which lies under the menu bar and the 73-pixel
# toolbar strip.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove $((X + 100)) $((Y + 135)) click 1
sleep 0.5
xdotool type --delay 30 'Ann'
xdotool key --clearmodifiers Return
e2e_wait_page_title "Hello, Ann" 30
[ -n "${E2E_SHOT:-}" ] && import -window root "$E2E_SHOT"

xdotool key --clearmodifiers alt+Left
e2e_wait_page_title "form" 30
xdotool key --clearmodifiers alt+Right
e2e_wait_page_title "Hello, Ann" 30
echo "PASS: the form's handler greeted the name typed into the page, back and forward showed both pages"

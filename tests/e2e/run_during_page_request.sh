#!/usr/bin/env bash
# A page's request of a script that never ends runs (the running window up over the
# main window); a second later the user presses F9 for a new text of the editor: the
# request is stopped and the new text's page appears, long before the request's time
# limit. The same with Run with tags (F10).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_start_program "$root" "$bin"
# A script of the site (the working folder, for text never saved) that never ends.
printf '<?php while (true) {}\n' >"$WORK_DIR/loop.php"

# A page with a large button at its top that asks the server for the endless script.
page_with_button() { # title
  printf 'echo "<title>%s</title><button style=\\"width:100%%;height:120px;font-size:40px\\" onclick=\\"fetch(%s)\\">loop</button>";' \
    "$1" "'/loop.php'"
}

running_window_shown() { e2e_window_titled_shown '^Выполняется скрипт…$'; }

# Clicks the page's button and waits for the running window of the request it makes.
start_endless_request() {
  local X Y WIDTH HEIGHT SCREEN WINDOW_ID
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  # The viewer lies under the menu bar and the 73-pixel toolbar strip.
  xdotool mousemove $((X + 200)) $((Y + 150)) click 1
  for _ in $(seq 1 50); do
    running_window_shown && return 0
    sleep 0.2
  done
  e2e_fail "no running window for the page's request"
}

# Presses the key a second into the request and waits for the page titled $2 (15 s at
# most: the request's own limit is 30 s).
press_and_wait_page() { # key title
  sleep 1
  local started=$SECONDS
  xdotool key --clearmodifiers "$1"
  e2e_wait_page_title "$2" 15
  echo "$1: the page '$2' came $((SECONDS - started)) s after the key"
  for _ in $(seq 1 25); do
    running_window_shown || return 0
    sleep 0.2
  done
  e2e_fail "the running window stayed up after $1's run"
}

e2e_click_editor
e2e_type_over_editor "$(page_with_button first)"
xdotool key --clearmodifiers F9
e2e_wait_page_title "first" 30

# The new text is in the editor, not yet run, when the page's request starts.
e2e_click_editor
e2e_type_over_editor "$(page_with_button second)"
start_endless_request
press_and_wait_page F9 "second"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"

e2e_click_editor
e2e_type_over_editor '<?php echo "<title>third</title>"; ?>'
start_endless_request
press_and_wait_page F10 "third"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: F9 and F10 pressed during a page's endless request stopped it and showed the new text's page"

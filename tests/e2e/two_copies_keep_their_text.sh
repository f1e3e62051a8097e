#!/usr/bin/env bash
# Two copies typing in turn each find their text through "Восстановить текст" afterwards:
# copy A types, copy B types, A types again (each kept before the next types), A ends
# with Esc and B with the window manager's close; a new copy's "Восстановить текст"
# offers both texts, and each, taken in turn and run, shows its own page.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
# A home of the test's own: its state folder holds only what these copies keep.
HOME_DIR=$(mktemp -d)
export HOME="$HOME_DIR" XDG_STATE_HOME="$HOME_DIR/state" XDG_CONFIG_HOME="$HOME_DIR/config"
state="$XDG_STATE_HOME/zeltophp"
A_PID= B_PID=
trap 'for p in $A_PID $B_PID; do kill "$p" 2>/dev/null || true; done; e2e_cleanup; rm -rf "$HOME_DIR"' EXIT

# Waits until some text kept in the state folder holds $1 (the copies keep every 5 s).
wait_kept() {
  for _ in $(seq 1 150); do
    grep -lF -- "$1" "$state"/*.php >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  e2e_fail "no kept text holds '$1'"
}

# Gives the focus to the editor of window $1.
focus_editor() {
  WINDOW=$1
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
  e2e_click_editor
}

wait_ended() {
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
  e2e_fail "$2"
}

e2e_start_program "$root" "$BIN_COPY"
A_PID=$APP_PID A_WINDOW=$WINDOW A_DIR=$WORK_DIR
e2e_start_program "$root" "$BIN_COPY"
B_PID=$APP_PID B_WINDOW=$WINDOW

focus_editor "$A_WINDOW"
e2e_type_over_editor "echo '<title>A first</title>';"
wait_kept "A first"
focus_editor "$B_WINDOW"
e2e_type_over_editor "echo '<title>B typed</title>';"
wait_kept "B typed"
focus_editor "$A_WINDOW"
e2e_type_over_editor "echo '<title>A again</title>';"
wait_kept "A again"

xdotool key --clearmodifiers Escape
wait_ended "$A_PID" "Esc did not end copy A"
A_PID=
rm -rf "$A_DIR"
focus_editor "$B_WINDOW"
xdotool key --clearmodifiers alt+F4
wait_ended "$B_PID" "the window manager's close did not end copy B"
B_PID=
APP_PID=

# A new copy: "Файл" › "Восстановить текст", the fourth item, offers the two texts; the
# first (the newest) is taken with Enter, the other one the next time.
rm -rf "$WORK_DIR"
e2e_start_program "$root" "$BIN_COPY"
restore_offered() { # $1: how many rows down from the newest
  local dialog
  # "Файл" at the left of the menu bar, the window's top row.
  xdotool mousemove --window "$WINDOW" 20 10 click 1
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Down Return
  dialog=$(e2e_wait_dialog 20)
  for _ in $(seq 1 "$1"); do xdotool key --clearmodifiers Down; done
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 50); do
    xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable || break
    sleep 0.2
  done
  xdotool key --clearmodifiers F9
}
# Which of the two texts the viewer shows once the run is done.
shown_text() {
  local seen
  for _ in $(seq 1 150); do
    seen=$(e2e_page_titles | grep -oE '"title": "(A again|B typed)"' | head -n 1 | cut -d'"' -f4)
    [ -n "$seen" ] && { echo "$seen"; return 0; }
    sleep 0.2
  done
  e2e_fail "the restored text, run, showed neither copy's page"
}
restore_offered 0
first=$(shown_text)
restore_offered 1
if [ "$first" = "A again" ]; then
  e2e_wait_page_title "B typed" 30
else
  e2e_wait_page_title "A again" 30
fi
echo "PASS: both copies' texts came back through \"Восстановить текст\" in a new copy"

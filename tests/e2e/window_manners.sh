#!/usr/bin/env bash
# With a window manager, as a desktop's user meets the window: it carries the program's
# icon; Alt and a menu's underlined letter open that menu; and the window manager's close
# of the main window while a script runs (the running window up over it) stops the run
# and closes the window, its settings stored.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
ini="$BIN_COPY/ZeltoPHP.INI"
e2e_start_program "$root" "$BIN_COPY"

# Read whole before it is searched: grep -q leaving early would make xprop's SIGPIPE fail
# the pipe under pipefail, icon or not.
icons=$(xprop -id "$WINDOW" _NET_WM_ICON)
grep -q 'Icon (16 x 16)' <<<"$icons" || e2e_fail "the window has no 16-pixel icon: ${icons:0:200}"
# A panel's size and a window switcher's (Qt hands X at most 128 pixels).
grep -q 'Icon (128 x 128)' <<<"$icons" || e2e_fail "the window has no 128-pixel icon"

# Alt+Ф, as a Russian layout gives it: the "Файл" menu drops down; Esc closes it and
# leaves the program running.
e2e_click_editor
# A drop-down menu: a window of the program's own that the window manager leaves alone.
shown_menu() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | awk '/Override Redirect State: yes/{o=1} /Height:/{h=$2} END{exit !(o && h > 40)}' &&
      { echo "$id"; return 0; }
  done
  return 0
}
[ -z "$(shown_menu)" ] || e2e_fail "a menu is open before Alt+Ф"
xdotool key --clearmodifiers alt+Cyrillic_ef
menu=""
for _ in $(seq 1 50); do
  menu=$(shown_menu)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || e2e_fail "Alt+Ф opened no menu"
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do
  xwininfo -id "$menu" 2>/dev/null | grep -q IsViewable || break
  sleep 0.1
done
xwininfo -id "$menu" 2>/dev/null | grep -q IsViewable && e2e_fail "Esc left the menu open"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Esc in the menu ended the program"

# A run that never ends on its own; once the running window is up, the window manager
# closes the main window.
rm -f "$ini"
e2e_click_editor
e2e_type_over_editor 'while (true) { echo "row<br>"; flush(); usleep(300000); }'
xdotool key --clearmodifiers F9
running=""
for _ in $(seq 1 50); do
  running=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Выполняется скрипт…$' 2>/dev/null | head -n 1 || true)
  [ -n "$running" ] && break
  sleep 0.1
done
[ -n "$running" ] || e2e_fail "no running window within 5 s of F9"
sleep 1
python3 "$(dirname "$0")/wm_close.py" "$WINDOW"
for _ in $(seq 1 75); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "the window manager's close during the run left the program running"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
[ -n "$(e2e_ini_value "$ini" FORM Width)" ] || e2e_fail "the settings were not stored at the close"
echo "PASS: the window has its icon, Alt opens its menu, and its close box stops a run and closes it"

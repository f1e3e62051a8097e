#!/usr/bin/env bash
# With a window manager, a user debugs a script that includes a library. A click in the
# editor's gutter (left of the breakpoint margin) sets a breakpoint on a blank line of
# the library; opening the script and the library again keeps it; the debug run of the
# script pauses in the library, whose text the source view shows with the paused line,
# and the breakpoint has moved to the line that runs. A breakpoint on a blank line of the
# script stops on the next line. Started again, the program still has both breakpoints,
# and the list of breakpoints removes them all.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
ini="$BIN_COPY/ZeltoPHP.INI"
SOURCES=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$SOURCES"' EXIT
# The library: line 4 is blank, line 5 the first that runs in add().
printf '<?php\nfunction add($a, $b)\n{\n\n    $s = $a + $b;\n    return $s;\n}\n' >"$SOURCES/lib.php"
# The script: line 3 is blank.
printf '<?php\nrequire __DIR__ . "/lib.php";\n\n$t = add(20, 22);\necho "<title>sum $t</title>";\n' >"$SOURCES/main.php"

e2e_start_program "$root" "$BIN_COPY"

# The window's place (debug_window_bounds), line_y, pixel, wait_pixel, the paused colour.
source "$(dirname "$0")/debug_common.sh"
# The rows of a column of the window (from its top) showing a colour, one a line.
rows_of() { # x colour
  import -window root -crop "1x${HEIGHT}+$1+$Y" -depth 8 txt:- 2>/dev/null |
    awk -v c="$2" -F'[,:]' 'index($0, c) { print $2 }'
}
open_file() { # path: Open, as the user types it into the dialog
  xdotool key --clearmodifiers ctrl+o
  e2e_wait_dialog 20 >/dev/null
  sleep 0.5
  xdotool type --delay 10 "$1"
  xdotool key --clearmodifiers Return
  sleep 1
}
# Under a window manager xdotool's own geometry counts the frame in, the X server's does not.
geometry() { debug_window_bounds; }
red=#D01010 white=#FFFFFF
has_disc() { wait_pixel $((X + 14)) "$(line_y "$1")" "$red"; }
no_disc() { sleep 0.3; [ "$(pixel $((X + 14)) "$(line_y "$1")")" != "$red" ]; }

geometry
open_file "$SOURCES/lib.php"
xdotool mousemove $((X + 2)) "$(line_y 4)" click 1
has_disc 4 || e2e_fail "no breakpoint after a click in the gutter on line 4 of lib.php"

open_file "$SOURCES/main.php"
e2e_wait_page_title "sum 42" 30
no_disc 4 || e2e_fail "main.php shows lib.php's breakpoint"
open_file "$SOURCES/lib.php"
has_disc 4 || e2e_fail "lib.php lost its breakpoint to Open"
[ "$(e2e_ini_value "$ini" BREAKPOINTS File1)" = "\"$SOURCES/lib.php\"" ] ||
  [ "$(e2e_ini_value "$ini" BREAKPOINTS File1)" = "$SOURCES/lib.php" ] ||
  e2e_fail "the settings file holds '$(e2e_ini_value "$ini" BREAKPOINTS File1)' as the breakpoint's file"

open_file "$SOURCES/main.php"
e2e_wait_page_title "sum 42" 30
xdotool key --clearmodifiers shift+F9
# The pause is in lib.php: the editor (main.php) has no paused line; the source view
# below the work area has one.
column=$((X + 200))
for _ in $(seq 1 50); do
  shown=$(rows_of "$column" "$paused" | head -n 1)
  [ -n "$shown" ] && break
  sleep 0.2
done
[ -n "$shown" ] || e2e_fail "no paused line shown for the pause in lib.php"
import -window root "${E2E_SHOT:-/dev/null}" 2>/dev/null || true
geometry
# One step: the paused line moves one line down, and the breakpoint the engine moved
# from the blank line 4 to line 5 shows where the pause was.
xdotool key --clearmodifiers F12
for _ in $(seq 1 50); do
  now=$(rows_of "$column" "$paused" | head -n 1)
  [ -n "$now" ] && [ "$now" != "$shown" ] && break
  sleep 0.2
done
[ "$now" = $((shown + 14)) ] || e2e_fail "the step over moved the paused line from row $shown to row '$now'"
margin=$((X + 14))
disc_rows=$(rows_of "$margin" "$red" | awk -v top="$shown" '$1 >= top - 14 && $1 < top + 14' | wc -l)
[ "$disc_rows" -gt 0 ] || e2e_fail "no breakpoint on the line of the pause in the source view"
blank_rows=$(rows_of "$margin" "$red" | awk -v top="$shown" '$1 >= top - 28 && $1 < top - 14' | wc -l)
[ "$blank_rows" -eq 0 ] || e2e_fail "the breakpoint stayed on the blank line"
[ "$(e2e_ini_value "$ini" BREAKPOINTS Line1 | tr -d '"')" = "5" ] || e2e_fail "the breakpoint was not kept on line 5"
xdotool key --clearmodifiers F7
e2e_wait_page_title "sum 42" 30
for _ in $(seq 1 50); do [ -z "$(rows_of "$column" "$paused")" ] && break; sleep 0.2; done
geometry

# A breakpoint on the script's blank line 3 stops on line 4.
xdotool mousemove $((X + 14)) "$(line_y 3)" click 1
has_disc 3 || e2e_fail "no breakpoint after a click on line 3 of main.php"
xdotool key --clearmodifiers shift+F9
wait_pixel $((X + 200)) "$(line_y 4)" "$paused" || e2e_fail "the breakpoint on the blank line 3 did not pause on line 4"
# (The paused arrow covers the disc on line 4 until the run goes on.)
no_disc 3 || e2e_fail "the breakpoint stayed on the blank line 3"
xdotool key --clearmodifiers F7
sleep 1
xdotool key --clearmodifiers F7
e2e_wait_page_title "sum 42" 30
has_disc 4 || e2e_fail "the breakpoint did not move to line 4"

# Started again: both files still have their breakpoints.
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$APP_PID" 2>/dev/null && e2e_fail "the window did not close"
APP_PID=
e2e_start_program "$root" "$BIN_COPY"
geometry
open_file "$SOURCES/lib.php"
has_disc 5 || e2e_fail "lib.php's breakpoint did not survive the restart"
no_disc 4 || e2e_fail "lib.php's breakpoint is back on its blank line"
open_file "$SOURCES/main.php"
e2e_wait_page_title "sum 42" 30
has_disc 4 || e2e_fail "main.php's breakpoint did not survive the restart"

# The list from the menu ("Запуск", "Список точек останова…") shows both; all of its
# rows deleted and OK clear them, in the editor and in the settings file.
# A menu popped up by the program: an override-redirect window of its own.
shown_menu() {
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | awk '/Override Redirect State: yes/{o=1} /Height:/{h=$2} END{exit !(o && h > 40)}' &&
      { echo "$id"; return 0; }
  done
  return 0
}
stored_count() { e2e_ini_value "$ini" BREAKPOINTS Count | tr -d '"'; }
# Keys of letters the keyboard map lacks are mapped for the moment they are sent; on a
# loaded machine one can come before the program has read the map: a try that left the
# breakpoints is made again.
for _ in 1 2 3; do
  xdotool key --clearmodifiers alt+Cyrillic_ze
  for _ in $(seq 1 50); do [ -n "$(shown_menu)" ] && break; sleep 0.1; done
  xdotool key --clearmodifiers Cyrillic_i
  # The menu goes as the list comes: then the program's other window is the list.
  for _ in $(seq 1 50); do [ -z "$(shown_menu)" ] && break; sleep 0.1; done
  dialog=$(e2e_wait_dialog 10) || true
  sleep 0.5
  import -window root "${E2E_LIST_SHOT:-/dev/null}" 2>/dev/null || true
  # All rows selected, Delete, OK.
  xdotool key --clearmodifiers ctrl+a
  sleep 0.3
  xdotool key --clearmodifiers Delete
  sleep 0.3
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 25); do [ "$(stored_count)" = "0" ] && break; sleep 0.2; done
  [ "$(stored_count)" = "0" ] && break
  # Whatever is open goes before the next try.
  xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable && xdotool key --clearmodifiers Escape
  [ -n "$(shown_menu)" ] && xdotool key --clearmodifiers Escape Escape
  sleep 0.5
done
[ "$(stored_count)" = "0" ] || e2e_fail "the list's rows deleted left breakpoints in the settings file"
no_disc 4 || e2e_fail "the list's rows deleted left main.php's breakpoint"
echo "PASS: breakpoints in an included file paused in the source view, moved to the lines that run, kept across Open and a restart"

#!/usr/bin/env bash
# A debug run runs the editor's text as F9 does and makes F9's page: with the user's
# Xdebug enabled in its settings file (develop mode, Xdebug's own default), a file is
# opened, its text replaced by code without tags; Shift+F9 runs it as code, as F9 would
# (a breakpoint in it hits), and its page, with Xdebug's formatted var_dump, is F9's
# after it, byte for byte (what PHP wrote, kept by the script's own output handler) and
# as the viewer shows it. The stack names the opened file by its name.
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debug_common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
e2e_copy_program "$bin"
printf 'zend_extension = xdebug.so\n' >"$BIN_COPY/zeltophp.ini"
e2e_start_program "$root" "$BIN_COPY"
printf '<?php\necho "<title>opened</title>";\n' >"$WORK_DIR/dump.php"

xdotool key --clearmodifiers ctrl+o
e2e_wait_dialog 20 >/dev/null
sleep 0.5
xdotool type --delay 10 "$WORK_DIR/dump.php"
xdotool key --clearmodifiers Return
e2e_wait_page_title "opened" 30
sleep 0.5

e2e_click_editor
xdotool key --clearmodifiers ctrl+a
# Each run's page, as PHP wrote it, into page-0, page-1... beside the file.
for line in '$n = count(glob(__DIR__ . "/page-*"));' \
  'ob_start(function ($page) use ($n) { file_put_contents(__DIR__ . "/page-$n", $page); return $page; });' \
  'echo "<title>same</title>";' '$a = [1, "two" => 2.5, "three" => [true, null]];' 'var_dump($a);' 'echo "done";'; do
  xdotool type --delay 10 "$line"
  xdotool key --clearmodifiers Return
done

debug_window_bounds
document() { python3 "$(dirname "$0")/page_text.py" "$DEBUG_PORT" 'document.documentElement.outerHTML' 2>/dev/null || true; }
wait_file() { # path: waits up to 30 s for the script to have written it
  for _ in $(seq 1 150); do
    [ -s "$1" ] && return 0
    sleep 0.2
  done
  e2e_fail "no $1: the script's page was not written"
}

xdotool mousemove $((X + 14)) "$(line_y 5)" click 1
wait_pixel $((X + 14)) "$(line_y 5)" '#D01010' || e2e_fail "no breakpoint disc after the click in the margin"

# Right after Open: the debug run first, then F9.
xdotool key --clearmodifiers shift+F9
wait_pixel $((X + 200)) "$(line_y 5)" "$paused" || e2e_fail "the breakpoint on line 5 of the code did not hit"
[ ! -e "$WORK_DIR/page-0" ] || e2e_fail "the debug run's page was written before its end"
# The stack's file column names the opened file: its cell, clicked, copied with Ctrl+C.
file_cell_x=$(($(bar_x_beside_line 5) + 3 + 140))
frame_y=$(selected_row_y "$file_cell_x")
[ -n "$frame_y" ] || e2e_fail "no selected frame in the stack"
xdotool mousemove "$file_cell_x" "$frame_y" click 1
sleep 0.3
xdotool key --clearmodifiers ctrl+c
file_shown=""
for _ in $(seq 1 25); do
  file_shown=$(python3 "$(dirname "$0")/clipboard_text.py" 2>/dev/null || true)
  [ "$file_shown" = "dump.php" ] && break
  sleep 0.2
done
[ "$file_shown" = "dump.php" ] || e2e_fail "the stack's file column says '$file_shown' for the opened dump.php"
xdotool key --clearmodifiers F7
wait_file "$WORK_DIR/page-0"
e2e_wait_page_title "same" 30
grep -q "xdebug-var-dump" "$WORK_DIR/page-0" || e2e_fail "the debug run's page has no Xdebug var_dump: $(head -c 300 "$WORK_DIR/page-0")"
wait_pixel $((X + 200)) "$(line_y 5)" '#FFFFFF' || e2e_fail "the paused line stayed highlighted after the run"
shown_by_debug=""
for _ in $(seq 1 50); do
  shown_by_debug=$(document)
  grep -q "xdebug-var-dump" <<<"$shown_by_debug" && break
  sleep 0.2
done

xdotool key --clearmodifiers F9
wait_file "$WORK_DIR/page-1"
cmp "$WORK_DIR/page-0" "$WORK_DIR/page-1" ||
  e2e_fail "the debug run's page differs from F9's: $(diff <(tr '>' '\n' <"$WORK_DIR/page-0") <(tr '>' '\n' <"$WORK_DIR/page-1") | head -n 10)"
shown_by_run=""
for _ in $(seq 1 75); do
  shown_by_run=$(document)
  [ "$shown_by_run" = "$shown_by_debug" ] && break
  sleep 0.2
done
[ "$shown_by_run" = "$shown_by_debug" ] || e2e_fail "the viewer shows F9's page otherwise than the debug run's"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
echo "PASS: after Open, Shift+F9 ran tag-less code as code, its breakpoint hit, and its page equals F9's with Xdebug's var_dump"

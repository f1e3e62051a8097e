#!/usr/bin/env bash
# A page's form asks a script that sends an attachment the way a database tool's export
# does (output buffering on, no Content-Length, the file named in Content-Disposition)
# and goes on a few seconds after its first part. The save question comes up while that
# run goes on, in the page's document root, offering the file's own name (though the
# browser's own download folder holds a file of that name); the running window stays
# down while it is asked. Enter saves the whole file there. Esc in the next question
# declines it: nothing is saved, the program runs on, the running window comes up and its
# Esc stops the run; F9 then runs the editor's text as ever. The settings file keeps the
# folder the download was saved in, for the next session's question.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_window_manager
# A home of the test's own, whose download folder already holds the offered name.
HOME_DIR=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/Downloads"
echo 'older file' >"$HOME_DIR/Downloads/db.sql"
export HOME=$HOME_DIR
e2e_copy_program "$bin"
e2e_start_program "$root" "$BIN_COPY"

# The document root of text never saved is the working folder.
cat >"$WORK_DIR/export.php" <<'PHP'
<?php
ob_start();
header('Content-Type: text/x-sql; charset=utf-8');
header('Content-Disposition: attachment; filename="db.sql"');
echo "-- dump start\n", str_repeat("INSERT INTO t VALUES (1, 'row');\n", 2000);
ob_flush();
flush();
sleep((int) ($_POST['seconds'] ?? 4));
echo "-- dump end\n";
PHP

running_window_shown() { e2e_window_titled_shown '^Выполняется скрипт…$'; }

question_shown() { e2e_window_titled_shown '^Сохранить файл$'; }

# Clicks the page's Export button and waits for the save question to have the focus;
# then checks, a while into the run, that the running window has not come up over it.
export_and_wait_for_question() {
  local X Y WIDTH HEIGHT SCREEN WINDOW_ID question
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  # The viewer lies under the menu bar and the 73-pixel toolbar strip.
  xdotool mousemove $((X + 200)) $((Y + 150)) click 1
  question=$(e2e_wait_title '^Сохранить файл$' 20)
  for _ in $(seq 1 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$question" ] && break
    sleep 0.1
  done
  sleep 1.5 # past the running window's delay: the export's run still goes on
  running_window_shown && e2e_fail "the running window came up over the save question"
  kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
  return 0
}

e2e_click_editor
e2e_type_over_editor 'echo "<title>export</title><form method=post action=/export.php><input type=hidden name=seconds value=4><button style=\"width:100%;height:120px;font-size:40px\">Export</button></form>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "export" 30
sleep 0.5

# Enter takes the offered name in the folder the question starts in.
export_and_wait_for_question
xdotool key --clearmodifiers Return
for _ in $(seq 1 100); do
  [ -f "$WORK_DIR/db.sql" ] && tail -n 1 "$WORK_DIR/db.sql" | grep -q -- '-- dump end' && break
  sleep 0.2
done
[ -f "$WORK_DIR/db.sql" ] || e2e_fail "nothing was saved in the document root as db.sql: $(ls -A "$WORK_DIR" | tr '\n' ' ')"
[ "$(head -n 1 "$WORK_DIR/db.sql")" = "-- dump start" ] || e2e_fail "the saved file does not start as the dump does"
[ "$(grep -c 'INSERT INTO' "$WORK_DIR/db.sql")" = 2000 ] || e2e_fail "the saved file is not the whole dump"
tail -n 1 "$WORK_DIR/db.sql" | grep -q -- '-- dump end' || e2e_fail "the saved file lacks the dump's end"
ls "$WORK_DIR" | grep -q '(1)' && e2e_fail "a renamed copy was saved: $(ls "$WORK_DIR" | tr '\n' ' ')"
[ "$(cat "$HOME_DIR/Downloads/db.sql")" = 'older file' ] || e2e_fail "the browser's own download folder was written"
[ "$(ls -A "$HOME_DIR/Downloads" | wc -l)" = 1 ] || e2e_fail "the browser's own download folder got files"
for _ in $(seq 1 50); do running_window_shown || break; sleep 0.2; done
echo "saved: $(wc -c <"$WORK_DIR/db.sql") bytes in the document root as db.sql"
kept=$(e2e_ini_value "$BIN_COPY/ZeltoPHP.INI" DOWNLOADS Folder)
[ "$kept" = "\"$WORK_DIR\"" ] || e2e_fail "the settings file keeps the download folder as $kept"

# Esc declines the question; the run goes on, its window comes up, and Esc stops it.
rm -f "$WORK_DIR/db.sql"
xdotool windowfocus "$WINDOW" 2>/dev/null || true
e2e_click_editor
e2e_type_over_editor 'echo "<title>export</title><form method=post action=/export.php><input type=hidden name=seconds value=20><button style=\"width:100%;height:120px;font-size:40px\">Export</button></form>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "export" 30
sleep 0.5
export_and_wait_for_question
xdotool key --clearmodifiers Escape
for _ in $(seq 1 25); do question_shown || break; sleep 0.2; done
question_shown && e2e_fail "Esc left the save question up"
for _ in $(seq 1 50); do running_window_shown && break; sleep 0.2; done
running_window_shown || e2e_fail "the running window did not come up once the question had gone"
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "Esc in the question ended the program"
started=$SECONDS
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do running_window_shown || break; sleep 0.2; done
running_window_shown && e2e_fail "Esc in the running window did not stop the export's run"
[ $((SECONDS - started)) -lt 15 ] || e2e_fail "the run went on to its end instead of stopping"
sleep 1
kill -0 "$APP_PID" 2>/dev/null || e2e_fail "the program ended"
[ -e "$WORK_DIR/db.sql" ] && e2e_fail "a declined download was saved"

e2e_click_editor
e2e_type_over_editor 'echo "<title>after</title>";'
xdotool key --clearmodifiers F9
e2e_wait_page_title "after" 30
echo "PASS: the export was saved whole where the save question said while its run went on; Esc declined the next one and stopped its run; the program answered throughout"

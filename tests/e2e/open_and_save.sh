#!/usr/bin/env bash
# A user opens a file through the open dialog and saves it elsewhere through the save
# dialog: the saved bytes equal the opened ones (LF breaks, bytes that are not UTF-8).
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
e2e_start_program "$root" "$bin"
printf '<title>opened</title>\nline 2 \xcf\xf0\xe8\xe2\xe5\xf2\n\techo 3;\n' >"$WORK_DIR/in.php"

xdotool key --clearmodifiers ctrl+o
dialog=$(e2e_wait_dialog 20)
sleep 0.5
xdotool type --delay 10 "$WORK_DIR/in.php"
xdotool key --clearmodifiers Return
e2e_wait_page_title "opened" 30
sleep 0.5

e2e_click_editor
xdotool key --clearmodifiers F2
dialog=$(e2e_wait_dialog 20)
sleep 0.5
xdotool type --delay 10 "$WORK_DIR/out.php"
xdotool key --clearmodifiers Return
for _ in $(seq 1 50); do [ -s "$WORK_DIR/out.php" ] && break; sleep 0.2; done
[ -f "$WORK_DIR/out.php" ] || e2e_fail "nothing was saved"
cmp "$WORK_DIR/in.php" "$WORK_DIR/out.php" || e2e_fail "the saved bytes differ from the opened ones"
echo "PASS: opened and saved byte for byte"

#!/usr/bin/env bash
# An IDE listening as the README's xdebug.* lines say, with a line breakpoint in a file:
# the program's start-up run opens no session with it; the file opened from the command
# line runs and stops there, and so does F10 on the editor's text of that file (which
# runs under the file's name); each run's page is then the script's whole output.
source "$(dirname "$0")/common.sh"
root=$1 bin=$2
e2e_begin
WORK_DIR=$(mktemp -d)
script="$WORK_DIR/page.php"
printf '%s\n' '<?php' '$n = ($_GET["n"] ?? 0) + 1;' '$_GET["n"] = $n;' 'echo "<title>run $n</title>";' >"$script"

python3 "$(dirname "$0")/dbgp_ide.py" "$WORK_DIR/ide.port" "$WORK_DIR/ide.log" "file://$script" 3 &
IDE_PID=$!
trap 'kill "$IDE_PID" 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 1 50); do [ -s "$WORK_DIR/ide.port" ] && break; sleep 0.1; done
[ -s "$WORK_DIR/ide.port" ] || e2e_fail "the IDE of the test did not listen"
cat >"$WORK_DIR/zeltophp.ini" <<INI
zend_extension = xdebug.so
xdebug.mode = debug,develop
xdebug.start_with_request = yes
xdebug.client_host = 127.0.0.1
xdebug.client_port = $(cat "$WORK_DIR/ide.port")
INI
export ZELTOPHP_INI="$WORK_DIR/zeltophp.ini"
ide_log() { cat "$WORK_DIR/ide.log" 2>/dev/null; }

DEBUG_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$DEBUG_PORT"
(cd "$WORK_DIR" && exec "$bin/ZeltoPHP" "$script") >"$WORK_DIR/program.log" 2>&1 &
APP_PID=$!
WINDOW=$(e2e_wait_window "$APP_PID" 60)
e2e_wait_page_title "run 1" 60
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
e2e_click_editor
xdotool key --clearmodifiers F10
e2e_wait_page_title "run 2" 60

want="session file://$script
break file://$script 3
session file://$script
break file://$script 3"
[ "$(ide_log)" = "$want" ] || e2e_fail "the IDE saw (the start-up run's session would come first):
$(ide_log)"
echo "PASS: no session for the start-up run; the opened file and F10 on its text stopped at the IDE's breakpoint"

#!/usr/bin/env bash
# The README's run command starts the program under X and its main window appears with
# the title "Zelto PHP 2.0".
source "$(dirname "$0")/common.sh"
root=$1
e2e_begin
"$root/scripts/run.sh" >/tmp/e2e_run_$$.log 2>&1 &
APP_PID=$!
id=$(e2e_wait_window "$APP_PID" 120) || { cat /tmp/e2e_run_$$.log >&2; exit 1; }
title=$(xdotool getwindowname "$id")
[ "$title" = "Zelto PHP 2.0" ] || e2e_fail "title is '$title'"
rm -f /tmp/e2e_run_$$.log
echo "PASS: window $id titled '$title'"

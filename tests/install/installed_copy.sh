#!/usr/bin/env bash
# cmake --install into a scratch prefix (a blank in its path): the menu entry and the
# metainfo pass their validators and the icon is there at every size. Started as the menu
# entry starts it, with a file as a file manager passes one, and with its own folder
# read-only: no error box, the lists filled, the file run and loaded, and closing writes
# the settings into the user's configuration folder. Started again from another folder,
# it finds its lists and comes back where it was left.
root=$1 build=$2 probe=$3
source "$(dirname "$0")/common.sh"

prefix="$scratch/zelto prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
entry="$prefix/share/applications/com.example.ZeltoPHP.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the menu entry"
appstreamcli validate --no-net "$prefix/share/metainfo/com.example.ZeltoPHP.metainfo.xml" >"$scratch/appstream.log" ||
  { cat "$scratch/appstream.log" >&2; fail "appstreamcli refused the metainfo"; }
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/zeltophp.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon at $icon"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/zeltophp.svg" || fail "no scalable icon"
[ "$(desktop_value "$entry" Icon)" = zeltophp ] || fail "the entry names another icon"

IFS=$'\t' read -r program field <<<"$(desktop_exec "$entry")"
working=$(desktop_value "$entry" Path)
[ "$program" = "$prefix/bin/zeltophp" ] || fail "Exec starts '$program'"
[ "$field" = "%f" ] || fail "Exec passes '$field', not one file"
[ "$working" = "$prefix/share/zeltophp" ] || fail "Path is '$working'"

# The script leaves a trace of its run: the folder it ran in, its own (as a web server
# runs a file).
script="$reports/from the file manager.php"
printf '<?php file_put_contents(__DIR__ . "/ran.txt", getcwd()); echo "<title>opened</title>", 6 * 7;\n' >"$script"
give_to_user "$script"
make_read_only "$prefix/libexec/zeltophp"

report="$reports/first"
ZELTO_PROBE_BOUNDS="120 90 640 470" run_probed "$working" "$report" "$program" "$script"
check_start "$report" "$working"
grep -qxF "status $script" "$report" || fail "the status bar does not name the file: $(grep '^status' "$report")"
# The editor shows the lines without a break after the last one.
[ "$(cat "$script")" = "$(cat "$report.editor")" ] || fail "the editor does not hold the file"
[ "$(cat "$reports/ran.txt" 2>/dev/null)" = "$reports" ] || fail "the file did not run in its own folder"
settings="$user_home/config/zeltophp/ZeltoPHP.INI"
[ -f "$settings" ] || fail "no settings file in the configuration folder"
stored="$(ini_value "$settings" FORM Left) $(ini_value "$settings" FORM Top) $(ini_value "$settings" FORM Width) $(ini_value "$settings" FORM Height)"
[ "$stored" = "120 90 640 470" ] || fail "stored bounds '$stored'"
[ ! -e "$prefix/libexec/zeltophp/ZeltoPHP.INI" ] || fail "a settings file appeared beside the program"

report="$reports/again"
run_probed "$scratch" "$report" "$program"
check_start "$report" "$working"
grep -qx 'bounds 120 90 640 470' "$report" || fail "started again at $(grep '^bounds' "$report")"
echo "PASS: the installed copy starts from its menu entry, opens a file, and keeps its settings"

#!/usr/bin/env bash
# cmake --install into a scratch prefix (a blank in its path): the menu entry and the
# metainfo pass their validators and the icon is there at every size. Started as the menu
# entry starts it, with a file as a file manager passes one, and with its own folder
# read-only: no error box, the lists filled, the file run and loaded, and closing writes
# the settings into the user's configuration folder. The entry names no working folder:
# started in the home folder, text never saved runs there and the lists still come from
# the prefix. Started again from another folder,
# it finds its lists and comes back where it was left. Run by whoever runs the tests
# (root in CI, who can write into the prefix whatever its mode says) and without any
# sandbox setting, it starts, says on standard error that it turned the sandbox off when
# that is root, and still keeps its settings in the configuration folder. Its engine reads
# the packaged settings in <prefix>/etc/zeltophp/ (GNUInstallDirs' configuration folder of
# a prefix other than /usr), then the user's own file, which the first start makes with
# its example and no start replaces.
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
packaged="$prefix/etc/zeltophp/zeltophp.ini"
cmp -s "$packaged" "$root/engine/zeltophp.ini" || fail "no packaged engine settings at $packaged"
[ -z "$(find "$prefix/libexec" -name zeltophp.ini)" ] || fail "an engine settings file lies beside the library"
# The packaged settings as an administrator would edit them.
printf 'precision = 5\ndate.timezone = Asia/Tokyo\n' >>"$packaged"

IFS=$'\t' read -r program field <<<"$(desktop_exec "$entry")"
[ "$program" = "$prefix/bin/zeltophp" ] || fail "Exec starts '$program'"
[ "$field" = "%f" ] || fail "Exec passes '$field', not one file"
# No working folder of its own: the desktop starts it where it starts programs, the
# user's home folder; its lists lie in the prefix.
[ -z "$(desktop_value "$entry" Path)" ] || fail "the entry names a working folder: $(desktop_value "$entry" Path)"
working=$user_home
lists="$prefix/share/zeltophp"

# The script leaves a trace of its run: the folder it ran in, its own (as a web server
# runs a file).
script="$reports/from the file manager.php"
# and the engine settings it ran with.
printf '<?php file_put_contents(__DIR__ . "/ran.txt", getcwd());
file_put_contents(__DIR__ . "/ini.txt", ini_get("precision") . " " . date_default_timezone_get() . " " .
  php_ini_loaded_file() . "\n" . php_ini_scanned_files());
echo "<title>opened</title>", 6 * 7;\n' >"$script"
give_to_user "$script"
make_read_only "$prefix/libexec/zeltophp"

report="$reports/first"
ZELTO_PROBE_BOUNDS="120 90 640 470" run_probed "$working" "$report" "$program" "$script"
check_start "$report" "$lists"
grep -qxF "status $script" "$report" || fail "the status bar does not name the file: $(grep '^status' "$report")"
# The editor shows the lines without a break after the last one.
[ "$(cat "$script")" = "$(cat "$report.editor")" ] || fail "the editor does not hold the file"
[ "$(cat "$reports/ran.txt" 2>/dev/null)" = "$reports" ] || fail "the file did not run in its own folder"
settings="$user_home/config/zeltophp/ZeltoPHP.INI"
[ -f "$settings" ] || fail "no settings file in the configuration folder"
stored="$(ini_value "$settings" FORM Left) $(ini_value "$settings" FORM Top) $(ini_value "$settings" FORM Width) $(ini_value "$settings" FORM Height)"
[ "$stored" = "120 90 640 470" ] || fail "stored bounds '$stored'"
[ ! -e "$prefix/libexec/zeltophp/ZeltoPHP.INI" ] || fail "a settings file appeared beside the program"
user_ini="$user_home/config/zeltophp/zeltophp.ini"
cmp -s "$user_ini" "$root/engine/zeltophp-user.ini" || fail "the first start did not make the user's engine settings with the example"
[ "$(head -n 1 "$reports/ini.txt")" = "5 Asia/Tokyo $packaged" ] || fail "the run read: $(cat "$reports/ini.txt")"
[ "$(tail -n 1 "$reports/ini.txt")" = "$user_ini" ] || fail "the user's file is not the last one read: $(cat "$reports/ini.txt")"

# Text never saved runs in the home folder it was started in, which is its document root,
# and nothing of the run lands in the prefix.
report="$reports/unsaved"
ZELTO_PROBE_RUN='file_put_contents("notes.txt", "a note");
file_put_contents("'"$report.ran"'", getcwd() . " " . $_SERVER["DOCUMENT_ROOT"]);' \
  run_probed "$working" "$report" "$program"
check_start "$report" "$lists"
grep -qx 'ran' "$report" || fail "the text was not run: $(cat "$report")"
[ "$(cat "$report.ran" 2>/dev/null)" = "$user_home $user_home" ] ||
  fail "text never saved ran in (folder, document root): $(cat "$report.ran" 2>/dev/null)"
[ "$(cat "$user_home/notes.txt" 2>/dev/null)" = "a note" ] || fail "the run's file is not in the home folder"
[ -z "$(find "$prefix" -name notes.txt)" ] || fail "the run wrote into the prefix"

# The user's own lines win over the packaged ones, and a start leaves his file as it is.
printf 'precision = 6\n' >"$user_ini"
report="$reports/user settings"
run_probed "$working" "$report" "$program" "$script"
[ "$(head -n 1 "$reports/ini.txt")" = "6 Asia/Tokyo $packaged" ] || fail "with the user's file the run read: $(cat "$reports/ini.txt")"
[ "$(cat "$user_ini")" = "precision = 6" ] || fail "a start changed the user's engine settings: $(cat "$user_ini")"

report="$reports/again"
run_probed "$scratch" "$report" "$program"
check_start "$report" "$lists"
grep -qx 'bounds 120 90 640 470' "$report" || fail "started again at $(grep '^bounds' "$report")"
# No setpriv and no sandbox setting: the program as its installer would start it.
runner_home="$scratch/runner home"
mkdir -p "$runner_home"
report="$scratch/as-runner"
status=0
(cd "$scratch" && exec env -u QTWEBENGINE_DISABLE_SANDBOX -u QTWEBENGINE_CHROMIUM_FLAGS HOME="$runner_home" \
    XDG_CONFIG_HOME="$runner_home/config" XDG_STATE_HOME="$runner_home/state" QT_QPA_PLATFORM=offscreen \
    ZELTO_PROBE_REPORT="$report" timeout 120 env LD_PRELOAD="$probe" "$program") >"$report.log" 2>"$report.err" ||
  status=$?
[ "$status" -eq 0 ] || { tail -n 20 "$report.err" >&2; fail "run by $(id -un) without a sandbox setting, it ended with status $status"; }
check_start "$report" "$lists"
[ -f "$runner_home/config/zeltophp/ZeltoPHP.INI" ] || fail "run by $(id -un), it kept no settings in the configuration folder"
[ ! -e "$prefix/libexec/zeltophp/ZeltoPHP.INI" ] || fail "run by $(id -un), it wrote its settings beside the program"
[ -f "$runner_home/config/zeltophp/zeltophp.ini" ] || fail "run by $(id -un), it made no engine settings file in the configuration folder"
said=$(grep -c 'песочница браузера выключена' "$report.err" || true)
if [ "$(id -u)" -eq 0 ]; then
  [ "$said" -eq 1 ] || { cat "$report.err" >&2; fail "as root it did not say once that the sandbox is off"; }
else
  [ "$said" -eq 0 ] || fail "an ordinary user was told of the sandbox"
fi
echo "PASS: the installed copy starts from its menu entry, opens a file, and keeps its settings in the configuration folder"

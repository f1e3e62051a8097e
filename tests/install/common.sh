# Shared steps of the install tests: a scratch folder, reading the menu entry, starting an
# installed program with the probe as a user whose program folder is read-only, reading
# the probe's report. Source it after setting probe=; it sets scratch.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
# Others (the user the program runs as) must reach the files below it.
chmod 755 "$scratch"
read_only_folders=()
cleanup() {
  local folder
  for folder in "${read_only_folders[@]}"; do chmod u+w "$folder" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The value of a key of the [Desktop Entry] group, its escapes (\s \n \t \r \\) undone.
desktop_value() { # entry key
  awk -v k="$2" '
    /^\[/ { inside = ($0 == "[Desktop Entry]") }
    inside && index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' "$1" |
    perl -pe 's/\\(.)/$1 eq "s" ? " " : $1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1 eq "r" ? "\r" : $1/ge'
}

# The program that the entry's Exec starts (its first word, unquoted as the entry rules
# say: inside double quotes a backslash takes the next character as it is) and what
# follows it, as "program<TAB>rest".
desktop_exec() { # entry
  local exec program="" rest i=1 c
  exec=$(desktop_value "$1" Exec)
  if [ "${exec:0:1}" = '"' ]; then
    while [ "$i" -lt "${#exec}" ]; do
      c=${exec:i:1}
      if [ "$c" = '\' ]; then
        i=$((i + 1))
        program+=${exec:i:1}
      elif [ "$c" = '"' ]; then
        break
      else
        program+=$c
      fi
      i=$((i + 1))
    done
    rest=${exec:i+1}
  else
    program=${exec%% *}
    rest=${exec#"$program"}
  fi
  printf '%s\t%s\n' "$program" "${rest# }"
}

# The user the program runs as: root writes into any folder whatever its mode says, so a
# root run stands for an ordinary user by running as nobody; anyone else runs as himself
# with the folder's write bit taken away.
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  give_to_user() { chown -R 65534:65534 "$@"; }
else
  as_user=()
  give_to_user() { :; }
fi
# The probe's reports and the user's home belong to the user the program runs as.
reports="$scratch/reports"
user_home="$scratch/home"
mkdir -p "$reports" "$user_home"
give_to_user "$reports" "$user_home"

make_read_only() { # folder
  chmod a-w "$1"
  read_only_folders+=("$1")
}

# Starts the program with the probe in working folder $1, its report in $2 (a file in
# $reports); the rest is the command line. ZELTO_PROBE_BOUNDS passes through.
run_probed() {
  local folder=$1 report=$2
  shift 2
  local status=0
  # The probe goes to the program alone: it keeps itself from the processes it starts.
  (cd "$folder" && exec env HOME="$user_home" XDG_CONFIG_HOME="$user_home/config" \
      QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ZELTO_PROBE_REPORT="$report" \
      timeout 120 "${as_user[@]}" env LD_PRELOAD="$probe" "$@") >"$report.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -vE '^\s' "$report.log" | tail -n 20 >&2
    [ -f "$report" ] && cat "$report" >&2
    fail "the program ended with status $status ($*)"
  fi
  [ -f "$report" ] || fail "the probe wrote no report ($*)"
}

# The checks every start makes: no message box, the three reference lists filled
# from the installed files, the window closed.
check_start() { # report lists-folder
  local report=$1 lists=$2 file list
  if grep -q '^box ' "$report"; then fail "a message box appeared: $(grep '^box ' "$report")"; fi
  for file in functions:FunctionsList consts:ConstantsList vars:VariablesList; do
    list=${file#*:} file=${file%%:*}
    grep -qx "list $list $(wc -l <"$lists/$file.lst")" "$report" ||
      fail "$file.lst is not in its list: $(grep "^list $list " "$report")"
  done
  grep -qx 'closed' "$report" || fail "the window did not close: $(cat "$report")"
}

ini_value() { # file section key: the value, names matched without regard to case
  awk -v s="[$2]" -v k="$3" '{ sub(/\r$/, "") } /^\[/ { inside = (tolower($0) == tolower(s)) } inside && index(tolower($0), tolower(k) "=") == 1 { print substr($0, length(k) + 2); exit }' "$1"
}

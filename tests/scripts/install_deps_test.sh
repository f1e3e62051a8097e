#!/usr/bin/env bash
# scripts/install-deps.sh on machines of the test's own making: apt-get, dpkg-query,
# phpdismod and sudo are stand-ins on the PATH that record what they are asked and
# answer from a few files, so each case can say what the machine had before. Checked:
# what is installed, that an Xdebug the script installed is disabled for every PHP of
# the machine and one there before is left alone, that apt's locks are waited for (and
# for no longer than allowed), and that a failed install fails the script.
set -euo pipefail
script=$1/scripts/install-deps.sh

fail() {
  echo "FAIL: $case_name: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-ins. $machine/present lists the packages installed (all of them when it
# holds "*"); $machine/absent the ones that are not, whatever present says. apt-get
# says another process holds the package lists' lock as many times as
# $machine/update-locked says, and fails an install when $machine/install-fails says
# "before" (installing nothing) or "after" (once the packages are in).
bin="$scratch/bin"
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package=${!#}
if ! grep -qx -- "$package" "$machine/absent" && grep -qxE -- "$package|\*" "$machine/present"; then
  echo "install ok installed"
else
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
EOF
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$machine/calls"
operation=
for word in "$@"; do
  case $word in update | install) operation=$word ;; esac
done
if [ "$operation" = update ] && [ "$(cat "$machine/update-locked")" -gt 0 ]; then
  echo $(($(cat "$machine/update-locked") - 1)) >"$machine/update-locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ "$operation" = install ]; then
  if [ "$(cat "$machine/install-fails")" = before ]; then
    echo "E: Unable to locate package nonesuch" >&2
    exit 100
  fi
  seen=no
  for word in "$@"; do
    [ "$seen" = yes ] && [ "${word:0:1}" != - ] && { grep -vx -- "$word" "$machine/absent" >"$machine/absent.new" || true; mv "$machine/absent.new" "$machine/absent"; }
    [ "$word" = install ] && seen=yes
  done
  if [ "$(cat "$machine/install-fails")" = after ]; then
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
    exit 100
  fi
fi
exit 0
EOF
cat >"$bin/phpdismod" <<'EOF'
#!/usr/bin/env bash
echo "phpdismod $*" >>"$machine/calls"
EOF
cat >"$bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec "$@"
EOF
chmod +x "$bin"/*

# A machine: the packages present and absent, the times the lists' lock is held.
new_machine() { # present absent update-locked
  machine="$scratch/machine-$1"
  case_name=$1
  rm -rf "$machine"
  mkdir -p "$machine"
  printf '%s\n' "$2" >"$machine/present"
  printf '%s\n' "$3" >"$machine/absent"
  echo "${4:-0}" >"$machine/update-locked"
  : >"$machine/calls"
  : >"$machine/install-fails"
}

# Runs the script on the machine; its status in $status, its output in $machine/out.
run_script() {
  status=0
  env PATH="$bin:$PATH" machine="$machine" ZELTO_DEPS_RECORD="$machine/record" ZELTO_APT_LOCK_WAIT="${lock_wait:-120}" \
    "$script" >"$machine/out" 2>&1 || status=$?
}

calls_matching() { grep -c -- "$1" "$machine/calls" || true; }
installs() { grep ' install ' "$machine/calls" | sed 's/.*--no-install-recommends //'; }

# A machine without Xdebug (and without some other package): both are installed,
# Xdebug is then disabled for every PHP of the machine, the output says so and the
# record says what was done. apt-get waits for dpkg's lock.
new_machine without-xdebug '*' $'php8.2-xdebug\nlintian'
run_script
[ "$status" -eq 0 ] || fail "status $status: $(cat "$machine/out")"
[ "$(installs)" = "php8.2-xdebug lintian" ] || fail "installed: $(installs)"
[ "$(calls_matching '^phpdismod -v 8.2 -s ALL xdebug$')" -eq 1 ] || fail "calls: $(cat "$machine/calls")"
# Disabled after it was installed, never before.
[ "$(tail -n 1 "$machine/calls")" = "phpdismod -v 8.2 -s ALL xdebug" ] || fail "calls: $(cat "$machine/calls")"
[ "$(calls_matching '^apt-get -o DPkg::Lock::Timeout=120 ')" -eq 2 ] || fail "calls: $(cat "$machine/calls")"
grep -q 'disabled for this machine.s PHP' "$machine/out" || fail "the output does not say Xdebug is disabled: $(cat "$machine/out")"
grep -qx "installed and disabled for the machine's PHP" "$machine/record" || fail "record: $(cat "$machine/record" 2>&1)"

# Xdebug there before: installed are the others only, and Xdebug is left as it was.
new_machine xdebug-before '*' lintian
run_script
[ "$status" -eq 0 ] || fail "status $status: $(cat "$machine/out")"
[ "$(installs)" = lintian ] || fail "installed: $(installs)"
[ "$(calls_matching phpdismod)" -eq 0 ] || fail "calls: $(cat "$machine/calls")"
[ ! -e "$machine/record" ] || fail "a record was written: $(cat "$machine/record")"
if grep -qi xdebug "$machine/out"; then fail "the output speaks of Xdebug: $(cat "$machine/out")"; fi

# Everything there: nothing is run and nothing said.
new_machine complete '*' ''
run_script
[ "$status" -eq 0 ] && [ ! -s "$machine/calls" ] && [ ! -s "$machine/out" ] ||
  fail "status $status, calls: $(cat "$machine/calls"), output: $(cat "$machine/out")"

# Another apt holds the package lists' lock twice: the script says it waits and goes on.
new_machine lock-held '*' php8.2-xdebug 2
run_script
[ "$status" -eq 0 ] || fail "status $status: $(cat "$machine/out")"
[ "$(calls_matching ' update ')" -eq 3 ] || fail "calls: $(cat "$machine/calls")"
[ "$(grep -c '^Waiting (up to 120 s) for another apt to end' "$machine/out")" -eq 1 ] ||
  fail "output: $(cat "$machine/out")"
[ "$(installs)" = php8.2-xdebug ] && [ "$(calls_matching phpdismod)" -eq 1 ] || fail "calls: $(cat "$machine/calls")"

# A lock held longer than the wait allowed: the script fails with apt's words, having
# installed nothing.
new_machine lock-kept '*' php8.2-xdebug 1000
lock_wait=2 run_script
[ "$status" -eq 100 ] || fail "status $status: $(cat "$machine/out")"
grep -q '^E: Could not get lock /var/lib/apt/lists/lock' "$machine/out" || fail "output: $(cat "$machine/out")"
[ "$(calls_matching ' install ')" -eq 0 ] && [ "$(calls_matching phpdismod)" -eq 0 ] || fail "calls: $(cat "$machine/calls")"

# An install that fails for another reason fails the script at once, without waiting;
# an Xdebug it did not install is not touched, one it did is disabled all the same.
for when in before after; do
  new_machine "install-fails-$when" '*' $'php8.2-xdebug\nlintian'
  echo "$when" >"$machine/install-fails"
  run_script
  [ "$status" -eq 100 ] || fail "status $status: $(cat "$machine/out")"
  [ "$(calls_matching ' install ')" -eq 1 ] || fail "calls: $(cat "$machine/calls")"
  if grep -q '^Waiting' "$machine/out"; then fail "it waited: $(cat "$machine/out")"; fi
  disabled=$([ "$when" = after ] && echo 1 || echo 0)
  [ "$(calls_matching phpdismod)" -eq "$disabled" ] || fail "calls: $(cat "$machine/calls")"
done

echo "PASS: install-deps.sh installs what is missing, leaves the machine's PHP as it was, waits for apt's locks"

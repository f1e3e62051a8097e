#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Idempotent: packages already present are skipped; nothing is done when all are there.
#
# The machine's PHP is left as it was. Debian enables an extension for every PHP of the
# machine as its package is installed; Xdebug is needed by the tests and the debugger
# only, which load xdebug.so themselves, so an Xdebug this script installed is disabled
# again for every PHP of the machine (as its administrator would: phpdismod), and one
# that was there before is left as it is. Which of the two it did is kept in
# $ZELTO_DEPS_RECORD (tests/scripts reads it).
#
# When another apt holds apt's locks it waits for them, up to ZELTO_APT_LOCK_WAIT
# seconds (120), as apt itself can, instead of giving up at once.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  qt6-base-dev libgl-dev
  # a test gives the window system's events as a window manager does (qpa/qwindowsysteminterface.h)
  qt6-base-private-dev qt6-webengine-dev qt6-webchannel-dev libqscintilla2-qt6-dev
  qt6-websockets-dev
  # the page server's request parser (server/HttpConnection.cpp)
  libhttp-parser-dev
  libphp-embed php-dev php-cli
  php8.2-mbstring php8.2-intl php8.2-xml php8.2-curl php8.2-sqlite3 php8.2-gd php8.2-zip php8.2-bcmath
  # loaded by the tests and the debugger only, from PHP's extension folder (disabled for
  # the machine's PHP below)
  php8.2-xdebug
  fonts-liberation2 fonts-dejavu-core
  # Qt's own texts (the standard dialogs) in the user's language
  qt6-translations-l10n
  libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils imagemagick curl python3 openbox libx11-dev
  libbenchmark-dev
  # making the Debian package (cpack) and checking it and the installed files
  dpkg-dev file lintian desktop-file-utils appstream
  # the checks: the layout (scripts/check-format.sh), clang-tidy (scripts/tidy.sh)
  clang-format clang-tidy
)
xdebug_package=php8.2-xdebug
record=${ZELTO_DEPS_RECORD:-/var/lib/zeltophp-deps/xdebug}
lock_wait=${ZELTO_APT_LOCK_WAIT:-120}

installed() { # package
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# apt-get with its arguments, waiting for apt's locks: dpkg's own (DPkg::Lock::Timeout)
# and, since apt-get does not wait for those, the package lists' and the archives'
# (a retry while apt-get says another process holds one).
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said=no errors status
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q '^E: Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$said" = no ]; then
      echo "Waiting (up to $lock_wait s) for another apt to end: $(grep -m1 '^E: Could not get lock' "$errors")"
      said=yes
    fi
    sleep 1
  done
}

xdebug_there_before=yes
installed "$xdebug_package" || xdebug_there_before=no

echo "Installing: ${missing[*]}"
apt_get update -qq
status=0
apt_get install -y -qq --no-install-recommends "${missing[@]}" || status=$?

# Also after an install that failed part way: an Xdebug it left is not left enabled.
if [ "$xdebug_there_before" = no ] && installed "$xdebug_package"; then
  "${sudo_cmd[@]}" phpdismod -v 8.2 -s ALL xdebug
  "${sudo_cmd[@]}" mkdir -p "$(dirname "$record")"
  echo "installed and disabled for the machine's PHP" | "${sudo_cmd[@]}" tee "$record" >/dev/null
  echo "Xdebug ($xdebug_package) was installed for the tests and the debugger, which load it themselves;"
  echo "it is disabled for this machine's PHP, as it was before (phpenmod -v 8.2 -s ALL xdebug enables it)."
fi
exit "$status"

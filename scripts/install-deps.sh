#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Idempotent: packages already present are skipped; nothing is done when all are there.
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
  # loaded by the tests only through a folder of their own (tests/engine/EngineXdebugTest.cpp)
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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

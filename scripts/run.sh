#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the folder that holds
# the three list files (data/) as its working folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
# The embedded browser refuses to start as root unless its sandbox is off.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
cd "$root/data"
exec "$root/build/bin/ZeltoPHP"

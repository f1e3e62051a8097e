#!/usr/bin/env bash
# Makes the program's icon at the sizes of the hicolor theme from zeltophp.svg (the
# drawing, which is installed too as the scalable icon). Run it after changing the
# drawing; the PNG files it writes are kept in the source. Needs rsvg-convert
# (librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$here/zeltophp.svg" --output "$here/zeltophp-$size.png"
done

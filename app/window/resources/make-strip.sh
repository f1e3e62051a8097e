#!/bin/sh
# Makes strip.jpg, the 150x150 picture of the main window's strip: a golden bell with a
# frost ornament (a six-armed ice crystal) on a light blue ground. Run by hand once; the
# build uses the committed JPEG, so building never needs ImageMagick.
set -eu
cd "$(dirname "$0")"

# One arm of the crystal, pointing up from the centre; rotated six times below.
arm='line 0,0 0,-22 line 0,-8 -5,-13 line 0,-8 5,-13 line 0,-15 -4,-19 line 0,-15 4,-19'
flake=''
for angle in 0 60 120 180 240 300; do
  flake="$flake push graphic-context rotate $angle $arm pop graphic-context"
done
# Small background crystals, kept away from the corners.
small='line 0,-5 0,5 line -4.3,-2.5 4.3,2.5 line -4.3,2.5 4.3,-2.5'

convert -size 150x150 gradient:'#dff0fb-#c4e2f6' \
  -stroke '#ffffff' -strokewidth 1.2 -fill none \
  -draw "translate 22,60 $small" -draw "translate 128,44 $small" \
  -draw "translate 126,100 $small" -draw "translate 30,108 $small" \
  -stroke '#7a5a10' -strokewidth 2 -fill none \
  -draw "circle 75,22 75,28" \
  -fill '#e2b23a' \
  -draw "path 'M 35,112 C 47,104 47,88 48,68 C 49,44 60,31 75,31 C 90,31 101,44 102,68 C 103,88 103,104 115,112 Z'" \
  -draw "ellipse 75,113 41,7 0,360" \
  -fill '#8a6510' -draw "circle 75,124 75,130" \
  -stroke none -fill '#f4d98a' \
  -draw "path 'M 56,56 C 58,44 66,37 72,36 C 64,42 60,52 59,66 C 58,80 57,92 54,102 C 53,90 54,70 56,56 Z'" \
  -stroke '#5fa8d8' -strokewidth 4.5 -fill none -draw "translate 75,76 $flake" \
  -stroke '#ffffff' -strokewidth 2 -draw "translate 75,76 $flake" \
  -fill '#ffffff' -stroke none -draw "circle 75,76 75,79" \
  -quality 92 -strip strip.jpg

#!/usr/bin/env python3
"""Finds things on the X screen by their colour, as the end-to-end tests need them.

  screen_find.py first-row X Y HEIGHT RRGGBB   the first y from Y down at column X of
                                              that colour (nothing when none)
  screen_find.py first-red X Y WIDTH HEIGHT   "x y" of the first reddish pixel (text
                                              the panel shows in red), row by row
  screen_find.py runs Y X WIDTH                the runs of magenta-ish pixels (the
                                              editor's colour for variables) on row Y
                                              from X: "start end" per line
"""
import re
import subprocess
import sys


def pixels(geometry):
    out = subprocess.run(["import", "-window", "root", "-crop", geometry, "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=False).stdout
    return [m.group(1).upper() for m in re.finditer(r"#([0-9A-Fa-f]{6})", out)]


def is_variable_colour(rgb):
    r, g, b = int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16)
    return r > 0xD0 and b > 0xD0 and g < 0x90


def main():
    what = sys.argv[1]
    if what == "first-row":
        x, y, height = map(int, sys.argv[2:5])
        want = sys.argv[5].upper().lstrip("#")
        for i, colour in enumerate(pixels(f"1x{height}+{x}+{y}")):
            if colour == want:
                print(y + i)
                return
    elif what == "first-red":
        x, y, width, height = map(int, sys.argv[2:6])
        area = pixels(f"{width}x{height}+{x}+{y}")
        for i, colour in enumerate(area):
            r, g, b = int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16)
            if r > 0x90 and g < 0x50 and b < 0x50:
                print(x + i % width, y + i // width)
                return
    elif what == "runs":
        y, x, width = map(int, sys.argv[2:5])
        start = None
        row = pixels(f"{width}x1+{x}+{y}")
        for i, colour in enumerate(row + ["FFFFFF"]):
            if is_variable_colour(colour) and start is None:
                start = i
            elif not is_variable_colour(colour) and start is not None:
                # A gap of a few pixels inside "$name" is still the same name.
                if any(is_variable_colour(c) for c in row[i:i + 5]):
                    continue
                print(x + start, x + i - 1)
                start = None


if __name__ == "__main__":
    main()

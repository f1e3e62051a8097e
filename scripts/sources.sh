#!/usr/bin/env bash
# Lists the project's own C and C++ sources (all of them are in git; nothing third-party or
# generated is), one a line, relative to the top folder. Sourced by the check scripts.
zelto_sources() {
  git -C "$1" ls-files -- '*.cpp' '*.h' '*.c'
}

# The clang-format the layout is written for; another version lays some lines out otherwise.
zelto_clang_format() {
  local tool
  for tool in clang-format-14 clang-format; do
    if command -v "$tool" >/dev/null && "$tool" --version | grep -q 'version 14\.'; then
      echo "$tool"
      return 0
    fi
  done
  echo "clang-format 14 is needed (Debian 12: apt-get install clang-format)" >&2
  return 1
}

# Shared steps of the debug run's end-to-end tests under a window manager: where the
# editor's lines, the paused line and the debug panel are. Source it after common.sh,
# once the program's window is up.

# The window's own area on the screen (the window manager's frame around it): X Y WIDTH HEIGHT.
debug_window_bounds() {
  read -r X Y WIDTH HEIGHT <<<"$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')"
}
# The editor fills the bottom of the work area (150 pixels high, above the 19 of the
# status bar); its lines are 14 pixels high; the breakpoint margin is its left edge.
line_y() { echo $((Y + HEIGHT - 169 + 14 * ($1 - 1) + 7)); }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -oE '#[0-9A-F]{6}' | head -n 1; }
wait_pixel() { # x y colour: waits up to 10 s for the colour there
  for _ in $(seq 1 50); do
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.2
  done
  return 1
}
paused=#FFEE80
# The x of the bar between the work area and the debug panel, found along paused line
# $1: its highlight, the editor's frame, then the bar (the window's grey, 3 pixels).
bar_x_beside_line() {
  local from=$((X + WIDTH / 3)) found
  found=$(import -window root -crop "$((WIDTH - WIDTH / 3))x1+$from+$(line_y "$1")" -depth 8 txt:- 2>/dev/null |
    awk -v from="$from" -v paused="$paused" -F'[,: ]+' '
      /^[0-9]/ { colour = $0; sub(/.*#/, "#", colour); sub(/ .*/, "", colour)
                 if (colour == paused) { seen = 1; framed = 0; next }
                 if (seen && colour != "#EFEFEF") { framed = 1; next }
                 if (seen && framed && colour == "#EFEFEF" && !found) { found = 1; print from + $1 + 1 } }')
  [ -n "$found" ] || e2e_fail "no bar found right of the paused line $1"
  echo "$found"
}
# The y of the middle of the first selected row (the selection's blue, not the strip's deeper one) down column x,
# from the window's top to its middle: the stack's innermost frame in the panel.
selected_row_y() {
  import -window root -crop "1x$((HEIGHT / 2))+$1+$Y" -depth 8 txt:- 2>/dev/null |
    awk -v top="$Y" -F'[,:() ]+' '
      /^[0-9]/ { if ($3 < 120 && $4 > 100 && $5 > 150) { if (first == "") first = $2; last = $2 } else if (first != "") done = 1 }
      done && !printed { printed = 1; print top + int((first + last) / 2) }'
}
# The page the viewer shows, as text (page_text.py over the browser's debugging endpoint).
page() { python3 "$(dirname "$0")/page_text.py" "$DEBUG_PORT" 2>/dev/null || true; }
wait_page() { # text: waits up to 15 s for the page to read so
  local got=""
  for _ in $(seq 1 75); do
    got=$(page)
    [ "$got" = "$1" ] && return 0
    sleep 0.2
  done
  e2e_fail "the viewer shows '$got' instead of '$1'"
}

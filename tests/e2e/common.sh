# Shared steps of the end-to-end tests: a private X display, the program started on it,
# its window found, a user's keys sent to it. Source it; call e2e_cleanup on exit.
set -euo pipefail

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${WORK_DIR:-}" ] && [ -f "$WORK_DIR/program.log" ]; then
    echo "--- the program's output:" >&2
    grep -vE '^\s' "$WORK_DIR/program.log" | tail -n 30 >&2
  fi
  exit 1
}

# Starts Xvfb on a free display and exports DISPLAY. Xvfb picks the display itself
# (-displayfd) and takes its lock at once: tests started side by side never pick the same.
e2e_start_display() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      for _ in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
      done
      break
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  kill "$XVFB_PID" 2>/dev/null || true
  e2e_fail "no X display could be started"
}

e2e_cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${APP_PID:-}" ] && wait "$APP_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${BIN_COPY:-}" ] && rm -rf "$BIN_COPY"
  [ -n "${WORK_DIR:-}" ] && rm -rf "$WORK_DIR"
  return 0
}

e2e_env() {
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  unset QT_QPA_PLATFORM
  export QT_QPA_PLATFORM=xcb
}

# Waits up to $2 seconds (default 60) for a window of process $1 titled "Zelto PHP 2.0";
# prints its id.
e2e_wait_window() {
  local pid=$1 limit=${2:-60} id
  for _ in $(seq 1 $((limit * 5))); do
    id=$(xdotool search --all --pid "$pid" --name '^Zelto PHP 2\.0$' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before its window appeared"
    sleep 0.2
  done
  e2e_fail "no window titled Zelto PHP 2.0 within ${limit}s"
}

# Waits up to $2 seconds for a window whose title matches $1; prints its id.
e2e_wait_title() {
  local pattern=$1 limit=${2:-20} id
  for _ in $(seq 1 $((limit * 5))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  e2e_fail "no window titled like '$pattern' within ${limit}s"
}

# The title of the page the viewer shows, read from the browser's debugging endpoint.
e2e_page_titles() {
  curl -s "http://127.0.0.1:${DEBUG_PORT}/json/list" 2>/dev/null || true
}

# Starts the program from $BIN_DIR in a fresh working folder holding the list files;
# sets WORK_DIR, APP_PID, WINDOW and DEBUG_PORT (the viewer's debugging endpoint).
e2e_start_program() {
  local root=$1 bin=$2
  WORK_DIR=$(mktemp -d)
  cp "$root"/data/*.lst "$WORK_DIR"/ 2>/dev/null || true
  # A port the system has just found free: one made from the process number could be
  # taken by any other connection (the browser then has no debugging endpoint).
  DEBUG_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$DEBUG_PORT"
  (cd "$WORK_DIR" && exec "$bin/ZeltoPHP") >"$WORK_DIR/program.log" 2>&1 &
  APP_PID=$!
  WINDOW=$(e2e_wait_window "$APP_PID" 60)
  # The start-up run shows the engine's information page; once it is there the program
  # waits for the user.
  e2e_wait_page_title_like "phpinfo()" 60
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
}

# Waits up to $2 seconds until the viewer shows a page whose title holds $1.
e2e_wait_page_title_like() {
  local want=$1 limit=${2:-30}
  for _ in $(seq 1 $((limit * 5))); do
    e2e_page_titles | grep -F "\"title\": \"" | grep -qF "$want" && return 0
    sleep 0.2
  done
  e2e_fail "the viewer never showed a page titled like '$want'"
}

# Clicks into the editor pane (the lower part of the main window).
e2e_click_editor() {
  local X Y WIDTH HEIGHT SCREEN WINDOW_ID
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 70)) click 1
  sleep 0.3
}

# Waits up to $2 seconds until the viewer's page title is $1.
e2e_wait_page_title() {
  local want=$1 limit=${2:-30}
  for _ in $(seq 1 $((limit * 5))); do
    e2e_page_titles | grep -q "\"title\": \"$want\"" && return 0
    sleep 0.2
  done
  echo "pages seen:" >&2
  e2e_page_titles >&2
  e2e_fail "the viewer never showed a page titled '$want'"
}

# Waits for a second visible window of the program (a dialog) and for it to have the
# focus (a while at most); prints its id.
e2e_wait_dialog() {
  local limit=${1:-20} id
  for _ in $(seq 1 $((limit * 5))); do
    id=$(xdotool search --onlyvisible --pid "$APP_PID" '' 2>/dev/null | grep -v "^$WINDOW\$" | tail -n 1 || true)
    if [ -n "$id" ]; then
      # Keys typed before the window manager gives the dialog the focus go elsewhere: wait
      # for it (a loaded machine can take seconds), then hand the dialog over.
      for _ in $(seq 1 50); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
        sleep 0.1
      done
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  e2e_fail "no dialog appeared within ${limit}s"
}

# Copies the program, its bridge library and engine host into a folder of their own, so
# that the settings file beside the program belongs to this test; sets BIN_COPY.
e2e_copy_program() {
  local bin=$1
  BIN_COPY=$(mktemp -d)
  cp "$bin/ZeltoPHP" "$bin/libzeltophp.so" "$bin/zeltophp-host" "$BIN_COPY"/
}

# Starts the window manager (openbox) on the display.
e2e_start_window_manager() {
  openbox >/dev/null 2>&1 &
  WM_PID=$!
  sleep 1
}

# The outer bounds (frame included) of a window: "left top width height". The window
# manager's frame is the window's parent; without one the window is its own frame.
e2e_outer_bounds() {
  local id=$1 parent root frame
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/{print $4}')
  frame=$id
  [ -n "$parent" ] && [ "$parent" != "$root" ] && frame=$parent
  xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

e2e_ini_value() { # file section key: the value, names matched without regard to case
  awk -v s="[$2]" -v k="$3" '{ sub(/\r$/, "") } /^\[/ { inside = (tolower($0) == tolower(s)) } inside && index(tolower($0), tolower(k) "=") == 1 { print substr($0, length(k) + 2); exit }' "$1"
}

# The start of every script: cleanup on exit, the environment, a display of its own.
e2e_begin() {
  trap e2e_cleanup EXIT
  e2e_env
  e2e_start_display
}

# Replaces the focused editor's whole text by typing the given one, as a user would.
e2e_type_over_editor() {
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
}

# Whether a window of the program titled as the pattern $1 says is on the screen.
e2e_window_titled_shown() {
  local id
  for id in $(xdotool search --all --pid "$APP_PID" --name "$1" 2>/dev/null || true); do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && return 0
  done
  return 1
}

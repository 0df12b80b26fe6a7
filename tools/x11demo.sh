# Shell functions for the demo programs' xdotool scripts (tools/*/drive.sh, sourced): a virtual
# X server with a window manager, the demo started with its output captured, and waits on what
# the demo does (a window shown, a line printed) instead of fixed sleeps, each with a time-out that
# stops the script with a message naming what it waited for.
#
#   . "$(dirname "$0")/../x11demo.sh"
#   x11demo_start                       # Xvfb 800x600 and openbox (--no-wm: a bare X server)
#   demo_start '^Title$' [VAR=value...] program [args...]   # sets $win, output in $DEMO_OUT
#   to_corner                           # the window at 0,0 and active
#   after '^line ' xdotool key F10      # runs the action, waits for one more matching line
#   wait_line '^line ' [N]              # waits for the Nth matching line
#   demo_stop                           # ends the demo and prints its output
#
# Time-outs are in seconds (X11DEMO_TIMEOUT, default 30): long enough for a loaded machine with
# sanitizers, and only spent when something is wrong. X11DEMO_TRACE=1 prints each awaited line
# with the time it came.

set -euo pipefail

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
: "${X11DEMO_TIMEOUT:=30}"

# Stops the script with a message and the demo's output so far.
x11demo_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DEMO_OUT:-}" ] && [ -f "$DEMO_OUT" ]; then
    echo "--- the demo's output:" >&2
    cat "$DEMO_OUT" >&2
  fi
  exit 1
}

# Runs a command until it succeeds; false once the time-out (seconds) runs out.
x11demo_until() {
  local timeout=$1; shift
  local end=$((SECONDS + timeout))
  until "$@" 2>/dev/null; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display (the server picks it, so two scripts never share one) and, unless
# --no-wm, the window manager a user has: drop-downs and dialogs are stacked and focused by it.
x11demo_start() {
  X11DEMO_WORK=$(mktemp -d "${TMPDIR:-/tmp}/x11demo.XXXXXX")
  trap x11demo_stop EXIT
  exec 5>"$X11DEMO_WORK/display"
  Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp -noreset >"$X11DEMO_WORK/xvfb.log" 2>&1 &
  X11DEMO_XVFB=$!
  exec 5>&-
  x11demo_until 20 test -s "$X11DEMO_WORK/display" || x11demo_fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$X11DEMO_WORK/display")"
  if [ "${1:-}" != --no-wm ] && command -v openbox >/dev/null; then
    openbox --sm-disable >"$X11DEMO_WORK/wm.log" 2>&1 &
    X11DEMO_WM=$!
    x11demo_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
      x11demo_fail "the window manager did not start"
  fi
  # A Russian group beside the Latin one: xdotool then types Cyrillic with keys of the keymap.
  # (Without it, it binds a spare key for each letter just before pressing it, and a program that
  # has not yet read the new keymap when the key comes drops the letter.)
  if command -v setxkbmap >/dev/null; then setxkbmap -layout us,ru || true; fi
  DEMO_OUT="$X11DEMO_WORK/demo.log"
  : >"$DEMO_OUT"
}

x11demo_stop() {
  if [ -n "${DEMO_PID:-}" ]; then kill "$DEMO_PID" 2>/dev/null || true; wait "$DEMO_PID" 2>/dev/null || true; fi
  if [ -n "${X11DEMO_WM:-}" ]; then kill "$X11DEMO_WM" 2>/dev/null || true; fi
  if [ -n "${X11DEMO_XVFB:-}" ]; then kill "$X11DEMO_XVFB" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  [ -n "${X11DEMO_WORK:-}" ] && rm -rf "$X11DEMO_WORK"
  DEMO_PID= X11DEMO_WM= X11DEMO_XVFB= X11DEMO_WORK=
}

# Waits for a visible window whose title matches the pattern and prints its id.
wait_window() {
  local pattern=$1 timeout=${2:-$X11DEMO_TIMEOUT} w end=$((SECONDS + ${2:-$X11DEMO_TIMEOUT}))
  while :; do
    w=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    if [ -n "${DEMO_PID:-}" ] && ! kill -0 "$DEMO_PID" 2>/dev/null; then
      x11demo_fail "the demo ended before a window titled '$pattern' showed"
    fi
    [ $SECONDS -lt $end ] || x11demo_fail "no window titled '$pattern' after ${timeout}s"
    sleep 0.1
  done
}

# The number of the demo's windows shown (drop-downs and menus included).
demo_windows() { xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null | wc -l; }

# Runs an action and waits until the demo shows one more window than before (a drop-down opened).
after_window() {
  local n end=$((SECONDS + X11DEMO_TIMEOUT))
  n=$(demo_windows)
  "$@"
  until [ "$(demo_windows)" -gt "$n" ]; do
    [ $SECONDS -lt $end ] || x11demo_fail "no new window after ${X11DEMO_TIMEOUT}s of '$*'"
    sleep 0.1
  done
}

# Starts the demo (leading VAR=value words go to its environment) with its output in $DEMO_OUT,
# and waits for its window (title pattern): $win.
demo_start() {
  local title=$1; shift
  env "$@" >"$DEMO_OUT" 2>&1 &
  DEMO_PID=$!
  win=$(wait_window "$title")
}

# Moves the demo's window to the screen's corner and activates it (for demos that say where their
# controls are when asked, after the move).
to_corner() {
  xdotool windowmove --sync "$win" 0 0 2>/dev/null || true
  xdotool windowactivate --sync "$win" 2>/dev/null || true
}

# Ends the demo and prints its output (the checks read $DEMO_OUT afterwards).
demo_stop() {
  if [ -n "${DEMO_PID:-}" ]; then kill "$DEMO_PID" 2>/dev/null || true; wait "$DEMO_PID" 2>/dev/null || true; fi
  DEMO_PID=
  cat "$DEMO_OUT"
}

# The number of lines of the demo's output that match the pattern (an extended regular expression).
demo_count() { grep -cE -- "$1" "$DEMO_OUT" || true; }

# Waits until N (default 1) lines of the demo's output match the pattern and prints the Nth.
wait_line() {
  local pattern=$1 n=${2:-1} timeout=${3:-$X11DEMO_TIMEOUT}
  local end=$((SECONDS + timeout))
  while [ "$(demo_count "$pattern")" -lt "$n" ]; do
    if [ -n "${DEMO_PID:-}" ] && ! kill -0 "$DEMO_PID" 2>/dev/null; then
      x11demo_fail "the demo ended while waiting for line $n matching '$pattern'"
    fi
    [ $SECONDS -lt $end ] || x11demo_fail "no line $n matching '$pattern' after ${timeout}s"
    sleep 0.1
  done
  [ -z "${X11DEMO_TRACE:-}" ] || echo "$(date +%T.%N | cut -c1-12) line $n '$pattern'" >&2
  grep -E -- "$pattern" "$DEMO_OUT" | sed -n "${n}p"
}

# True when the lines on standard input hold a match: grep reading them all. Under pipefail a
# `... | grep -q` fails now and then although the line is there: grep leaves at the first match and
# the writer, still writing, dies of the closed pipe.
has() { grep "$@" >/dev/null; }

# Runs an action (a command) and waits for the next line matching the pattern: one more than
# there were before the action.
after() {
  local pattern=$1; shift
  local n; n=$(demo_count "$pattern")
  "$@"
  wait_line "$pattern" $((n + 1)) >/dev/null
}

# Repeats an action (every half second) until a new line matching the pattern comes: for a
# report the demo gives on request only once what it reports is there (a drop-down shown).
again_until() {
  local pattern=$1; shift
  local n end=$((SECONDS + X11DEMO_TIMEOUT)) i
  n=$(demo_count "$pattern")
  while :; do
    "$@"
    for i in 1 2 3 4 5; do
      [ "$(demo_count "$pattern")" -gt "$n" ] && return 0
      sleep 0.1
    done
    [ $SECONDS -lt $end ] || x11demo_fail "no line matching '$pattern' after ${X11DEMO_TIMEOUT}s of '$*'"
  done
}

# Waits until no new line matching the pattern has come for the given seconds (default 0.5): for
# positions a demo repeats whenever the window manager moves its window.
settled() {
  local pattern=$1 quiet=${2:-0.5} n m end=$((SECONDS + X11DEMO_TIMEOUT))
  n=$(demo_count "$pattern")
  while :; do
    sleep "$quiet"
    m=$(demo_count "$pattern")
    [ "$m" = "$n" ] && [ "$m" -gt 0 ] && return 0
    [ $SECONDS -lt $end ] || x11demo_fail "lines matching '$pattern' kept coming for ${X11DEMO_TIMEOUT}s"
    n=$m
  done
}

# A left click at a screen point. (No --sync on the move: it waits for the pointer to move, which
# never comes when it already stands there; the server keeps the move before the click anyway.)
click_at() { xdotool mousemove "$1" "$2" click 1; }

# The fields (cut -f list) of the last line that starts with the prefix, blank-separated.
last_of() { grep -E -- "^$1" "$DEMO_OUT" | tail -1 | cut -d" " -f"$2"; }

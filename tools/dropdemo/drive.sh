#!/usr/bin/env bash
# Drives a file dropped from another program under a virtual X server with xdotool: a small drag
# source (dragsource, a plain Qt program) drags a document over the window system's drag and drop
# onto the editor of the rich-text window (dropdemo), which opens the document; the source is told
# the drop was taken as a copy.
#   tools/dropdemo/drive.sh [build dir]
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
doc=$X11DEMO_WORK/dropped.rtf
printf '%s' '{\rtf1\ansi Dropped from a file\par}' >"$doc"
demo_start "^Rich text$" "$build"/dropdemo
rich=$win
wait_line "^text " >/dev/null
# The source: another program, with its output of its own.
src_out=$X11DEMO_WORK/source.log
"$build"/dragsource "$doc" >"$src_out" 2>&1 &
SRC_PID=$!
trap 'kill "$SRC_PID" 2>/dev/null || true; x11demo_stop' EXIT
src=$(wait_window "^Drag source$")
xdotool windowmove --sync "$src" 20 60 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$src")"; sx=$((X + 60)); sy=$((Y + 50))
eval "$(xdotool getwindowgeometry --shell "$rich")"; tx=$((X + WIDTH / 2)); ty=$((Y + HEIGHT / 2))
# Pressed on the source, the drag starts; the pointer goes over to the editor in steps, so the
# window system tells each window it passes, and is let go there.
xdotool mousemove "$sx" "$sy" mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((sx + (tx - sx) * i / 10)) $((sy + (ty - sy) * i / 10))
  sleep 0.1
done
xdotool mouseup 1
wait_line "^text Dropped from a file$" >/dev/null
x11demo_until "$X11DEMO_TIMEOUT" grep -q "^dropped copy$" "$src_out" ||
  { cat "$src_out" >&2; x11demo_fail "the source was not told of a copy"; }
kill "$SRC_PID" 2>/dev/null || true
demo_stop
echo "dropped: $(grep -c '^dropped copy$' "$src_out") copy"

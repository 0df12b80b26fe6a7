#!/usr/bin/env bash
# Drives the grid demo under a virtual X server with xdotool and checks what the grid reports:
# PgDn, Ctrl+End, F2 with typing and Enter, a column dragged by its title, a border dragged; then
# a grid with contra rows and columns opens with its scroll bars, a wheel notch scrolls a row and
# eight small wheel turns (as a touchpad sends them) scroll one row in all.
#   tools/griddemo/drive.sh [build dir]     (screenshots go to build dir/griddemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start --no-wm
demo_start "^Grid$" "$build"/griddemo --width 640 --height 400 --cols 12 --rows 100 --shot "$build"/griddemo-shot.png
to_corner
wait_line "^cell 1 1$" >/dev/null
# Points in the grid are taken from its client area's top-left corner on the screen (F9).
origin() { after "^origin " xdotool key --window "$win" F9; read -r X Y <<<"$(last_of "origin " 2-3)"; }
origin
# Each key is awaited by the line the grid prints on what it causes: the current cell, the edit,
# the screenshot (F12, which also marks that the mouse drags before it are done), the column
# moved, the widths after sizing.
key() { xdotool key --window "$win" "$@"; }
after "^cell " key Next                        # PgDn
after "^cell " key ctrl+End                    # Ctrl+End
after "^cell " key ctrl+Home
# The cell takes the editor's text at each letter typed; Return ends the edit (F12 after it).
n=$(demo_count "^edit ")
key F2
xdotool type --window "$win" --delay 50 "abc"
wait_line "^edit " $((n + 3)) >/dev/null
key Return
after "^shot " key F12; cp "$build"/griddemo-shot.png "$build"/griddemo-edit.png
# Drag column 3 by its title (row 0) onto the right half of column 6.
# The grid says where a dragged title would go at each point it is dragged over.
xdotool mousemove $((X + 175)) $((Y + 10)) mousedown 1
after "^drag col .* x 250$" xdotool mousemove $((X + 250)) $((Y + 10))
after "^drag col .* x 340$" xdotool mousemove $((X + 340)) $((Y + 10))
after "^moved col " xdotool mouseup 1
# Drag the line right of column 1 (x 100) 30 pixels to the right.
xdotool mousemove $((X + 100)) $((Y + 10)) mousedown 1 \
  mousemove $((X + 115)) $((Y + 10)) mousemove $((X + 130)) $((Y + 10)) mouseup 1
after "^shot " key F12
out="$build"/griddemo-out.txt
demo_stop >"$out"
cat "$out"

# Contra rows and columns: the scroll bars show from the start, not after the first scroll.
demo_start "^Grid$" "$build"/griddemo --width 640 --height 400 --cols 12 --rows 100 --contra-cols 1 \
  --contra-rows 1 --shot "$build"/griddemo-contra.png
to_corner
wait_line "^cell 1 1$" >/dev/null
origin
after "^bars " key F8
after "^shot " key F12
# A wheel notch from the X server (button 5: one notch down), then eight eighths of a notch.
xdotool mousemove $((X + 200)) $((Y + 150)) click 5
after "^bars " key F8
after "^wheel " key F7
after "^bars " key F8
out2=$DEMO_OUT
demo_stop >/dev/null
cat "$out2"
bars() { grep "^bars " "$out2" | sed -n "$1p"; }
fail=0
vbar=$(bars 1)
case "$vbar" in
  "bars vert "[1-9]*" on horz "[1-9]*" on top 1") ;;
  *) echo "MISSING: both scroll bars shown at the start with contra cells ($vbar)"; fail=1 ;;
esac
[ "$(bars 2 | sed 's/.* top //')" = 2 ] || { echo "MISSING: a wheel notch scrolls one row ($(bars 2))"; fail=1; }
[ "$(bars 3 | sed 's/.* top //')" = 3 ] || { echo "MISSING: eight small wheel turns scroll one row ($(bars 3))"; fail=1; }
check() { grep -qx "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "cell 1 1"
# PgDn: the last row of the next page (the viewport is one page lower).
pg=$(grep -m2 "^cell " "$out" | tail -1 | cut -d" " -f3)
[ "$pg" -ge 30 ] || { echo "PgDn went to row $pg"; fail=1; }
check "cell 12 100"        # Ctrl+End: the last cell
check "edit 1 1 abc"       # F2, typing and Enter
grep -q "^moved col 3 6 (column 3)$" "$out" || { echo "MISSING: column move"; fail=1; }
grep -q "^widths 50 80 " "$out" || { echo "MISSING: column sizing"; fail=1; }
[ $fail = 0 ] && echo "griddemo: all checks passed"
exit $fail

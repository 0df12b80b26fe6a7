#!/usr/bin/env bash
# Drives the editors demo under a virtual X server with xdotool: typing "Ива" into the edit drops
# down the names it remembers that start so, Down and Enter take one; typing a Cyrillic letter into
# the list-only combo completes it to the first department with that letter; a click on the
# combo's button opens its list and a click on a row picks it; Ctrl+S posts the record; the number
# edit's button opens the calculator and the next press on it closes it.
# Then the X screen is cut into two monitors side by side (RandR monitors): a list wider than a
# monitor opens within the work area of the monitor its combo stands on, and the calculator, near
# the first monitor's right edge, within that one; a drag from the combo's button into its open
# list picks the row where it ends, and a right click on the list-only combo pops up its menu.
# Last, a click on another application's window closes the open calculator and leaves that
# window active.
#   tools/editdemo/drive.sh [build dir]  (screenshots: build dir/editdemo-1.png (the MRU list) and
#                                         editdemo-2.png (the combo's list))
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Editors$" EDITDEMO_SHOT="$build"/editdemo-%1.png "$build"/editdemo
wait_line "^edit " >/dev/null                 # activated: the edit has the focus
# Each action is awaited by the line the demo prints on what it causes.
after "^text edName Ива$" xdotool key ctrl+a type --delay 120 "Ива"
wait_line "^mru open " >/dev/null
after "^shot " xdotool key F12
after "^mru closed$" xdotool key Down Down Return
after "^text cbDept " xdotool key Tab type --delay 120 "с"
after "^list open " click_at $(last_of "button " 2-3)
after "^shot " xdotool key F12
after "^list closed$" click_at $(last_of "listitem 2 " 3-4)
after "^record " xdotool key ctrl+s
# The number edit's button opens the calculator, and a press on it closes it without opening it
# again (the button is held while the calculator closes, as a user's press is): the digit typed
# next goes into the edit, not into a calculator.
after "^calc open " click_at $(last_of "numbutton " 2-3)
after "^calc closed$" xdotool mousemove $(last_of "numbutton " 2-3) mousedown 1
xdotool mouseup 1
after "^text edNum " xdotool key ctrl+a type "7"
out=$X11DEMO_WORK/first.log
demo_stop
cp "$DEMO_OUT" "$out"
fail=0
check() { grep -q "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "^mru open 3 Иваненко Иванов Ивашкин$"
check "^text edName Иванов$"
check "^mru closed$"
check "^text cbDept Сборочный цех$"
check "^list open 5$"
check "^text cbDept Литейный цех$"
check "^list closed$"
check "^record Иванов|Литейный цех$"
check "^calc open 1$"
check "^text edNum 7$"
grep -q "^calc open 2$" "$out" && { echo "the calculator opened again"; fail=1; }

# Two monitors, 400 pixels wide each: the left one takes the screen's output, the right none.
xrandr --setmonitor LEFT 400/106x600/159+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 400/106x600/159+400+0 none >/dev/null
demo_start "^Editors$" EDITDEMO_LISTWIDTH=500 "$build"/editdemo
wait_line "^monitor 1 400 0 400 600 " >/dev/null
# The form on the right monitor: its combo's button stands there.
xdotool windowmove --sync "$win" 420 60 2>/dev/null || true
wait_line "^button [5-7][0-9][0-9] " >/dev/null
settled "^button "
read -r bx by <<<"$(last_of "button " 2-3)"
xdotool mousemove "$bx" "$by" mousedown 1
wait_line "^list open " >/dev/null
settled "^listitem "
read -r ix iy <<<"$(last_of "listitem 3 " 3-4)"
for i in 1 2 3 4 5 6; do
  xdotool mousemove $((bx + (ix - bx) * i / 6)) $((by + (iy - by) * i / 6))
  sleep 0.05
done
after "^list closed$" xdotool mouseup 1
read -r lx ly lw lh <<<"$(last_of "listrect " 2-5)"
# A right click on the list-only combo's text pops up its menu, which Esc closes.
read -r cx cy cw ch <<<"$(last_of "combo " 2-5)"
after "^menu cbDept$" xdotool mousemove $((bx - 100)) "$by" click 3
xdotool key Escape
# The form on the left monitor, its number edit near that one's right edge.
xdotool windowmove --sync "$win" 130 60 2>/dev/null || true
wait_line "^numbutton [3][0-9][0-9] " >/dev/null
settled "^numbutton "
after "^calcrect " click_at $(last_of "numbutton " 2-3)
read -r kx ky kw kh <<<"$(last_of "calcrect " 2-5)"
read -r nx ny <<<"$(last_of "numbutton " 2-3)"
demo_stop
out=$DEMO_OUT
check "^text cbDept Инструментальный участок$"
[ "$lx" -ge 400 ] && [ $((lx + lw)) -le 800 ] ||
  { echo "the list ($lx $ly $lw $lh) is not within the right monitor"; fail=1; }
[ "$kx" -ge 0 ] && [ $((kx + kw)) -le 400 ] ||
  { echo "the calculator ($kx $ky $kw $kh) is not within the left monitor"; fail=1; }
# Placed by the whole screen, it would have crossed into the right monitor.
[ $((nx - 140 + kw)) -gt 400 ] || { echo "the calculator would fit anyway: the check proves nothing"; fail=1; }

# A window of another application taking the activation closes the open calculator, and the
# demo's form does not take the activation back from it (with xlogo at hand as that application).
if command -v xlogo >/dev/null; then
  xlogo -geometry 150x150+600+400 >/dev/null 2>&1 &
  other=$!
  wait_window "^xlogo$" >/dev/null
  demo_start "^Editors$" "$build"/editdemo
  wait_line "^edit " >/dev/null
  settled "^numbutton "
  after "^calcrect " click_at $(last_of "numbutton " 2-3)
  after "^calc closed$" click_at 675 475
  sleep 0.5
  active=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
  [ "$active" = xlogo ] || { echo "the demo took the activation back from another application ($active)"; fail=1; }
  demo_stop >/dev/null
  kill "$other" 2>/dev/null || true
  wait "$other" 2>/dev/null || true
fi
[ $fail = 0 ] && echo "editdemo: all checks passed"
exit $fail

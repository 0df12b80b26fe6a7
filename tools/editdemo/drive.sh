#!/usr/bin/env bash
# Drives the editors demo under a virtual X server with xdotool: typing "Ива" into the edit drops
# down the names it remembers that start so, Down and Enter take one; typing a Cyrillic letter into
# the list-only combo completes it to the first department with that letter; a click on the
# combo's button opens its list and a click on a row picks it; Ctrl+S posts the record; the number
# edit's button opens the calculator and the next press on it closes it.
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
out=$DEMO_OUT
demo_stop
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
[ $fail = 0 ] && echo "editdemo: all checks passed"
exit $fail

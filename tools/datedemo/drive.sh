#!/usr/bin/env bash
# Drives the date demo under a virtual X server with xdotool: Up on the day and a wheel turn step
# the day, a typed 29.02.2025 becomes 28.02.2025 on leaving (the field keeps its time), Alt+Down
# opens the calendar on the value, a click on a day picks it, the header zooms out to the months,
# a month and a day are picked by clicks, and Page Down then Escape leave the value as it was; a
# time edit opens the time page, whose hours arrow steps 23 to 00 and whose OK takes the time; the
# date edit's button opens the calendar and its next press closes it (the calendar opened once);
# a drag from the button into the open calendar picks the day it is released on.
#   tools/datedemo/drive.sh [build dir]   (pictures of the calendar: build dir/datedemo-VIEW-N.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
rm -f "$build"/datedemo-*.png
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Dates$" DATEDEMO_SHOT="$build"/datedemo "$build"/datedemo
xdotool windowactivate --sync "$win" 2>/dev/null || true
settled "^edit "                              # placed by the window manager: the last position
# Each action is awaited by the line the demo prints on what it causes: the edit's text, the
# field's value, the calendar's report (ending with its picture), the calendar closing.
cell() { last_of "cell $1 $2 " 4-5; }
at() { echo mousemove "$1" "$2" click 1; }
ex=$(last_of "edit " 2); ey=$(last_of "edit " 3)
on_edit=$(at $((ex + 4)) $((ey + 12)))
after "^text 01.01.2024$" xdotool $on_edit key Home Up
after "^text " xdotool click 4
xdotool key ctrl+a type --delay 60 "29022025"     # (type takes the rest of its command line)
after "^field " xdotool key Tab
# The calendar: 14 February 2025 is cell (5, 3) of a Monday-first February 2025.
after "^shot " xdotool $on_edit key alt+Down
after "^closeup " xdotool $(at $(cell 5 3))
after "^shot " xdotool key alt+Down
after "^shot .*-months-" xdotool $(at $(last_of "header " 2-3))
# 30 April 2025 is cell (3, 5) of a Monday-first April 2025.
after "^shot .*-days-" xdotool $(at $(cell 3 0))
after "^closeup " xdotool $(at $(cell 3 5))
after "^shot " xdotool key alt+Down
after "^closeup " xdotool key Next Escape
xdotool key Tab
# The time edit: its calendar is the time page; the hours arrow steps 23 to 00, OK takes it.
tx=$(last_of "timeedit " 2); ty=$(last_of "timeedit " 3)
after "^shot .*-time-" xdotool $(at $((tx + 4)) $((ty + 12))) key alt+Down
after "^closeup " xdotool $(at $(cell 2 1)) $(at $(cell 5 5))
# The date edit's button opens the calendar (its days view: 8 columns by 7 rows) and the next
# press on it closes it without opening it again: the Up that follows steps the edit's day (an
# open calendar would take the key instead).
xdotool key shift+Tab
bx=$(last_of "button " 2); by=$(last_of "button " 3)
after "^shot .*-days-" click_at "$bx" "$by"
# (The button is held down while the calendar closes, as a user's press is: the calendar loses the
# activation to the press before the program hears of the press itself.)
after "^closeup 0 " xdotool mousemove "$bx" "$by" mousedown 1
xdotool mouseup 1
after "^text " xdotool key Up
# A drag from the button: the press opens the calendar, the pointer goes on into it with the
# button held, and the release on a day picks it.
after "^shot .*-days-" xdotool mousemove "$bx" "$by" mousedown 1
xdotool mousemove $(cell 4 3)
sleep 0.3
xdotool mousemove_relative 1 1
after "^closeup " xdotool mouseup 1
dragged=$(last_of "closeup " 2)
opened=$(demo_count "^opened ")
out=$DEMO_OUT
demo_stop
fail=0
check() { grep -q "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "^text 01.01.2024$"
check "^text 02.01.2024$"
check "^field 2025-02-28 17:45:12$"
check "^text 28.02.2025$"
check "^view days$"
check "^closeup 1 14.02.2025$"
check "^view months$"
check "^closeup 1 30.04.2025$"
check "^closeup 0 30.04.2025$"
check "^field 2025-04-30 17:45:12$"
check "^shot .*datedemo-days-1.png$"
check "^shot .*datedemo-months-"
check "^view time$"
check "^closeup 1 00:15$"
check "^shot .*datedemo-time-"
check "^shape 8 7$"
[ "$opened" = 5 ] || { echo "the date edit's calendar opened $opened times, not 5"; fail=1; }
[ "$dragged" = 1 ] || { echo "MISSING: a day picked by a drag from the button"; fail=1; }
[ $fail = 0 ] && echo "datedemo: all checks passed"
exit $fail

#!/usr/bin/env bash
# Drives the axis grid demo under a virtual X server with xdotool and checks what it reports:
# a Cyrillic department name completed from two typed letters, a cell copied and pasted with
# Ctrl+C/Ctrl+V, F2 taking the selection away, the pick list opened with Alt+Down and closed with
# Escape and with Enter; the looked-up department's list dropped down with Alt+Down, a name typed
# into it and taken with Enter (the code written); the calendar of a date cell and the calculator
# of a number cell; an ellipsis button drawn in another record's cell, pressed and released; the
# department code's open list narrowed by the typed text, its columns reaching its right edge.
#   tools/axisgriddemo/drive.sh [build dir]     (screenshots go to build dir/axisgriddemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Axis grid$" "$build"/axisgriddemo --shot "$build"/axisgriddemo-shot.png
to_corner
# The keys go to the grid's window; the form sees F10 (the current cell and whether its list is
# open), F11 (the editor's text and selection) and F12 (a screenshot) first and prints them, so
# each report also says that every key before it has been handled.
key() { xdotool key --window "$win" "$@"; }
type_ru() { xdotool type --window "$win" --delay 150 "$1"; }
cell() { after "^cell " key "$@" F10; }
editor() { after "^editor " key "$@" F11; }
shot() { after "^shot " key F12; cp "$build"/axisgriddemo-shot.png "$build"/axisgriddemo-$1.png; }
# A screenshot while a popup holds the keyboard: the demo polls for the request file.
shot2() {
  local n; n=$(demo_count "^shot ")
  touch "$build"/axisgriddemo-shot.png.req
  wait_line "^shot " $((n + 1)) >/dev/null
  cp "$build"/axisgriddemo-shot.png "$build"/axisgriddemo-$1.png
}
cell                                 # the grid has the keys
key Right Right Right                # the department name of the first part
key ctrl+a
type_ru "св"
editor; shot complete
after "^post 1 " key Down            # moving off writes the record
key Up ctrl+a ctrl+c                 # copy the first part department
key Down ctrl+a ctrl+v               # and paste it into the second
editor
after "^post 2 " key Down
key ctrl+a Left ctrl+a Left          # the name of the third part
editor ctrl+a                        # all of it selected,
editor F2                            # and F2 leaves the caret at its end
cell alt+Down; shot picklist
editor Down Escape
editor alt+Down Up Return; shot picked
after "^post 3 " key Up
cell Tab Tab                         # the second part department name
cell alt+Down; shot lookup
type_ru "по"
editor; shot lookuptyped
cell Return                          # Enter takes the item
after "^due 2 " key Down             # moving off writes the record
cell Tab                             # the third part date
# The calendar and the calculator take the keyboard: from here on the pointer and the keys go
# through the X server, as a user gives them; each popup is awaited as a window of its own.
at=($(last_of "at " 2-3))
click_at "${at[0]}" "${at[1]}"      # the date cell
after_window xdotool key alt+Down
shot2 calendar
# The calendar opens under the cell: the 17th is in its fourth week's Tuesday column.
click_at $((at[0] + 19)) $((at[1] + 103))
again_until "^cell 5 3 closed" key F10
editor
xdotool key Tab
after_window xdotool key alt+Down
for k in 5 KP_Multiply 3 Return; do xdotool key $k; done
shot2 calculator
xdotool key Return
again_until "^cell 6 3 closed" key F10
editor
after "^due 3 " key Up
# The ellipsis button drawn in the first record's ID cell: held down it shows pressed (the
# screenshot), released it clicks on that record.
after "^button " key F9
xdotool mousemove $(last_of "button " 2-3) mousedown 1
shot2 pressed
after "^ellipsis " xdotool mouseup 1
# The department code's list, open, narrowed by the typed text to the codes holding it: the
# in-memory list takes its own wildcard.
cell Right Right                     # the first part's department code
cell alt+Down
after "^list " key ctrl+a 3 F8
shot2 listfilter
after "^list " key Escape F8
key Escape
out=$DEMO_OUT
demo_stop
fail=0
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "editor Сварка|арка"          # completed from "св", the completion selected
check "post 1 Болт Сварка"
check "editor Сварка|"              # pasted
check "post 2 Гайка Сварка"
check "editor Шайба|"               # Escape gave the text back
# F2 took the selection away: the report after the one with the whole name selected has none.
[ "$(grep "^editor " "$out" | awk '/^editor Шайба\|Шайба$/ {getline; print; exit}')" = "editor Шайба|" ] ||
  { echo "MISSING: F2 leaving the name unselected"; fail=1; }
check "editor Заклёпка|Заклёпка"    # Enter took the item
check "post 3 Заклёпка Покраска"
check "cell 4 2 open"                # Alt+Down dropped the data list down
check "editor Покраска|краска"       # typed into the open list
check "post 2 Гайка Покраска"
check "due 2 2026-03-16 20 4"        # Enter wrote the department code
check "cell 5 3 closed"              # the calendar closed by the click on a day
check "editor 17.03.2026|17.03.2026"
check "cell 6 3 closed"              # the calculator closed with Enter
check "editor 15|15"                 # 5 * 3
check "due 3 2026-03-17 15 4"
check "ellipsis 1"                   # the press on the first record's drawn button
check "cell 3 1 open"                # the department code's list dropped down
check "list [Code] like '%3%'|1"     # narrowed while open
check "strip 0"                      # its selected row highlighted up to the list's right edge
check "list |4"                      # whole again once closed
[ $fail = 0 ] && echo "axisgriddemo: all checks passed"
exit $fail

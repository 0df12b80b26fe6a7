#!/usr/bin/env bash
# Drives the filter row demo under a virtual X server with xdotool and checks what it reports:
# conditions typed into two filter cells and applied with Enter, a condition cleared, a value
# checked in a column's drop-down list with the mouse, and the record count after each.
#   tools/filterdemo/drive.sh [build dir]     (screenshots go to build dir/filterdemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Filter row$" "$build"/filterdemo --shot "$build"/filterdemo-shot.png
to_corner
# Each key is awaited by the line the demo prints once it is handled: F10 prints where the filter
# cells are (its last line the Shop button), F11 the records (its first line "rows N"), F12 the
# screenshot, F9 the items of the open drop-down list.
key() { xdotool key --window "$win" "$@"; }
shot() { after "^shot " key F12; cp "$build"/filterdemo-shot.png "$build"/filterdemo-$1.png; }
# The last point the demo reported for a name.
at() { last_of "$1 $2 " 3-4; }
after "^button Shop " key F10
# A click moves the filter's editor to the cell: F11 says which column it edits.
click_at $(at cell Name)
again_until "^editing Name$" key F11
xdotool type --delay 120 "Болт"
after "^rows " key Return F11
click_at $(at cell Qty)
again_until "^editing Qty$" key F11
xdotool type --delay 120 ">=3"
after "^rows " key Return F11
shot typed
after "^rows " key ctrl+a BackSpace Return F11
click_at $(at button Shop)
again_until "^item Сборочный " key F9         # the list is open and holds the value
shot list
click_at $(at item Сборочный)
after "^rows " key Escape Return F11
out=$DEMO_OUT
demo_stop
fail=0
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "rows 3: Болт,Болт,Болт"              # typed into the name cell, applied with Enter
check "rows 2: Болт,Болт"                    # and a quantity of at least 3
check "filter Qty >=3"
check "filter Shop ='Сборочный'"             # a value checked in the list with the mouse
check "rows 1: Болт"
[ $fail = 0 ] && echo "filterdemo: all checks passed"
exit $fail

#!/usr/bin/env bash
# Drives the lookup demo under a virtual X server with xdotool and checks what it reports: a
# worker found in the lookup drop-down by a typed Cyrillic prefix and its key written with Enter;
# the Name column filtered through the custom filter dialog and through the filter drop-down that
# its title's filter button opens (a ticked value, then "(Условие...)"), apostrophes included.
#   tools/lookupdemo/drive.sh [build dir]     (screenshots go to build dir/lookupdemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Lookup demo$" "$build"/lookupdemo --shot "$build"/lookupdemo-shot.png
to_corner
# Each action is awaited by what it causes: the lines the demo prints (F10 says where things are,
# in the form, the filter dialog or the drop-down, whichever has the keys; F12 takes a screenshot;
# the lookup says the row it selects, the grid the filter it applied) or a window it opens.
key() { xdotool key "$@"; }
shot() { after "^shot " key F12; cp "$build"/lookupdemo-shot.png "$build"/lookupdemo-$1.png; }
# The last point the demo reported for a name.
at() { last_of "at $1 " 3-4; }
# Picks "содержит" (the twelfth operator) in the dialog's first operator list.
contains() {
  after_window click_at $(at operator1)
  key Home Down Down Down Down Down Down Down Down Down Down Down Return
}
after "^at edit " key F10
n=$(demo_count "^selected ")
click_at $(at edit)
xdotool type --delay 150 "Иванова"
wait_line "^selected " $((n + 7)) >/dev/null
shot lookup
after "^key " key Return
# The custom filter dialog: "содержит" and a value with an apostrophe.
key F5
again_until "^at ok " key F10
contains
click_at $(at value1)
xdotool type --delay 150 "'Ne"
shot dialog
after "^filter " key Return
# The filter drop-down from the filter button of the Name title: tick one value, then OK.
xdotool windowactivate --sync "$win" 2>/dev/null || true
after "^at titlebutton " key F10
click_at $(at titlebutton)
again_until "^at custom " key F10
shot dropdown
click_at $(at "item:д'Артаньян")
after "^filter " click_at $(at dropok)
shot filtered
# Its "(Условие...)": "содержит" and a typed value replace the ticked one.
click_at $(at titlebutton)
again_until "^at custom " key F10
click_at $(at custom)
again_until "^at ok " key F10
contains
click_at $(at value1)
xdotool key ctrl+a
xdotool type --delay 150 "Бол"
shot condition
after "^filter " key Return
# The keys come back to the form once the dialog and the drop-down are gone.
again_until "^shot " key F12; cp "$build"/lookupdemo-shot.png "$build"/lookupdemo-conditioned.png
out=$DEMO_OUT
demo_stop
fail=0
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "selected Иванов Иван"                  # found by the prefix "Ива"
check "selected Иванова Мария"                # and by "Иванова"
check "key 103 Иванова Мария"                 # Enter writes the worker's key
check "filter ~'%''Ne%'"                      # contains 'Ne, the quote doubled
check "rows 2: O'Neil,O'Neill"
check "filter ='д''Артаньян'"                 # a value ticked in the drop-down
check "rows 1: д'Артаньян"
check "filter ~'%Болт%'"                      # "(Условие...)" from the drop-down ("Бол" completed)
check "rows 2: Болт,Болт М8"
[ $fail = 0 ] && echo "lookupdemo: all checks passed"
exit $fail

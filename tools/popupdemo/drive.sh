#!/usr/bin/env bash
# Drives the popup demo under a virtual X server with xdotool: a popup list dropped down from an
# edit near the bottom of the screen opens above it, a click on an item selects it while the main
# window keeps the activation and the edit the focus (typed keys still reach the edit); a popup
# menu item that does not close its menu ticks while the menu stays open; a confirmation box
# blocks the window behind it (a second click on its button asks nothing) until Escape answers it.
#   tools/popupdemo/drive.sh [build dir]     (a screenshot of the open list: build dir/popupdemo-list.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start --no-wm
demo_start "^Popups$" POPUPDEMO_SHOT="$build"/popupdemo-list.png "$build"/popupdemo
# Each action is awaited by the line the demo prints on what it causes. F4 in the edit drops the
# list down (pressed again until the edit has the keys).
again_until "^popup " xdotool key F4
after "^shot " xdotool key F12
after "^selected " click_at $(last_of "item 2 " 3-4)
n=$(demo_count "^text ")
xdotool type --delay 80 "zz"
wait_line "^text " $((n + 2)) >/dev/null
# The popup menu: a right click on the form, two clicks on the ticking item, then Escape.
ex=$(last_of "edit " 2); ey=$(last_of "edit " 3)
after "^menuitem 1 " xdotool key Escape mousemove $((ex + 260)) $((ey - 40)) click 3
after "^option checked " click_at $(last_of "menuitem 0 " 3-4)
after "^option checked " xdotool click 1
after "^menu closed$" xdotool key Escape
# The confirmation: a click on the button, a second click and a click on the edit behind the
# box, then Escape on the box.
after "^confirm " click_at $((ex + 275)) $((ey + 12))
wait_window "^Подтверждение$" >/dev/null
xdotool click 1
click_at $((ex + 20)) $((ey + 10))
after "^answer " xdotool key Escape
out=$DEMO_OUT
demo_stop
fail=0
check() { grep -q "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "^popup above "
check "^selected 2 focus Edit active MainForm$"
check "^text zz$"
check "^menu open$"
check "^option checked 1$"
check "^option checked 0$"
# The menu stayed open through both ticks: it closed only after the check line (on Escape).
opened=$(grep -c "^menu open$" "$out" || true)
[ "$opened" = 1 ] || { echo "the menu opened $opened times"; fail=1; }
awk '/^option checked 0$/{t=1} /^menu closed$/{ if (!t) bad=1 } END{exit bad}' "$out" || { echo "the menu closed before the second tick"; fail=1; }
check "^confirm 1$"
check "^answer 7$"
grep -q "^confirm 2$" "$out" && { echo "a second confirmation was stacked behind the first"; fail=1; }
[ $fail = 0 ] && echo "popupdemo: all checks passed"
exit $fail

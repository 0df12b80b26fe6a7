#!/usr/bin/env bash
# Drives the search demo under a virtual X server with xdotool and checks what it reports: Ctrl+F
# and a typed Cyrillic word find the first match and count the cells that hold it (the count a
# direct case-insensitive pass gives), Down steps to the next match, Enter filters to the records
# with a match, Escape brings every record back and forgets the count. Then the navigator beside
# the horizontal scroll bar moves (first, next, last, prior), inserts and posts a record, and
# deletes it once the confirmation is answered OK (Cancel keeps it); the records box does not count
# the record while it is being inserted. Then, over a table of 300 000 parts, a key pressed while
# the count of a typed digit runs ends the count: the box shows nothing and no count is published.
#   tools/searchdemo/drive.sh [build dir]     (screenshots go to build dir/searchdemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
demo_start "^Search demo$" "$build"/searchdemo --shot "$build"/searchdemo-shot.png
to_corner
# Each key is awaited by the line the demo prints once it is handled: F10 prints the state (its
# last line "records N"), F12 the screenshot, F9 the navigator's buttons.
dump() { after "^records " xdotool key "$@" F10; }
shot() { after "^shot " xdotool key F12; cp "$build"/searchdemo-shot.png "$build"/searchdemo-$1.png; }
xdotool key ctrl+f
xdotool type --delay 150 "болт"
wait_line "^found болт [0-9]+$" >/dev/null    # the count of matching cells is done
dump
shot typed
dump Down Down
dump Return
shot filtered
dump Escape
# The navigator beside the scroll bar: each press is awaited by the line the demo prints once its
# action is done, the confirmation by its window.
press() { click_at $(last_of "button $1 " 3-4); }
confirm() {
  local d; d=$(wait_window "^Подтверждение$")
  xdotool windowactivate --sync "$d" 2>/dev/null || true
  xdotool key "$1"
}
after "^button 9 " xdotool key F9
for b in 0 2 3 1 4; do after "^nav $b " press $b; done
shot inserted
after "^nav 7 " press 7
after "^nav 5 .* records 201 " eval 'press 5; confirm Escape'
after "^nav 5 .* records 200 " eval 'press 5; confirm Return'
out=$X11DEMO_WORK/first.log
demo_stop >"$out"
cat "$out"

# A long count and a key that comes while it runs (Down: it finds the next match, typing no text).
demo_start "^Search demo$" "$build"/searchdemo --rows 300000
to_corner
wait_line "^idle  $" >/dev/null
xdotool key ctrl+f
xdotool key 1 Down
wait_line "^idle 1 " >/dev/null
sleep 1                                         # a count that went on would publish meanwhile
long=$X11DEMO_WORK/long.log
demo_stop >"$long"
cat "$long"
fail=0
grep -qE "^found 1 " "$long" && { echo "UNEXPECTED: the count of 1 went on to its end"; fail=1; }
grep -qxF "idle 1 " "$long" || { echo "MISSING: idle 1 (the count ended, nothing shown)"; fail=1; }
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "current 1 Болт М5"          # the first match, found while typing
check "count 107"                  # 40 names and 67 groups hold "болт"
check "expect 107"
check "current 4 Шпилька М8"       # Down, Down: past record 1's second match to record 4
check "records 93"                 # Enter keeps the records with a match
check "records 200"                # Escape brings them all back
check "count "                     # and forgets the count
check "nav 0 current 1 records 200 box 200 state browse"      # first
check "nav 2 current 2 records 200 box 200 state browse"      # next
check "nav 3 current 200 records 200 box 200 state browse"    # last
check "nav 1 current 199 records 200 box 200 state browse"    # prior
check "nav 4 current 201 records 200 box 200 state insert"    # insert: a new record being edited
check "nav 7 current 201 records 201 box 201 state browse"    # post
check "nav 5 current 201 records 201 box 201 state browse"    # delete, "Delete record?" cancelled
grep -qE "^nav 5 current [0-9]+ records 200 box 200 state browse$" "$out" ||
  { echo "MISSING: nav 5 ... records 200"; fail=1; }
[ $fail = 0 ] && echo "searchdemo: all checks passed"
exit $fail

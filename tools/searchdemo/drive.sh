#!/usr/bin/env bash
# Drives the search demo under a virtual X server with xdotool and checks what it reports: Ctrl+F
# and a typed Cyrillic word find the first match and count the cells that hold it (the count a
# direct case-insensitive pass gives), Down steps to the next match, Enter filters to the records
# with a match, Escape brings every record back and forgets the count. Then the navigator beside
# the horizontal scroll bar moves (first, next, last, prior), inserts and posts a record, and
# deletes it once the confirmation is answered OK (Cancel keeps it).
#   tools/searchdemo/drive.sh [build dir]     (screenshots go to build dir/searchdemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  set -e
  if command -v openbox >/dev/null; then openbox --sm-disable >/dev/null 2>&1 & wm=$!; sleep 0.5; fi
  "$0"/searchdemo --shot "$0"/searchdemo-shot.png > "$1" 2>&1 &
  pid=$!
  for i in $(seq 50); do win=$(xdotool search --name "^Search demo$" 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.2; done
  xdotool windowmove --sync "$win" 0 0; xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.5
  key() { xdotool key "$@"; sleep 0.3; }
  shot() { key F12; sleep 0.3; cp "$0"/searchdemo-shot.png "$0"/searchdemo-$1.png; }
  key ctrl+f
  xdotool type --delay 150 "болт"; sleep 1.5
  key F10
  shot typed
  key Down; key Down; key F10
  key Return; sleep 0.5; key F10
  shot filtered
  key Escape; sleep 0.5; key F10
  # The navigator beside the scroll bar: each press is awaited by the line the demo prints once
  # its action is done, the confirmation by its window.
  await() {
    for i in $(seq 150); do grep -qE "$1" "$2" && return 0; sleep 0.1; done
    echo "TIMEOUT: $1" >> "$2"
  }
  at() { grep "^button $1 " "$2" | tail -1 | cut -d" " -f3-4; }
  press() { xdotool mousemove --sync $(at $1 "$2") click 1; }
  confirm() {
    for i in $(seq 150); do d=$(xdotool search --name "^Подтверждение$" 2>/dev/null | head -1) && [ -n "$d" ] && break; sleep 0.1; done
    xdotool windowactivate --sync "$d" 2>/dev/null || true
    xdotool key "$1"
  }
  xdotool key F9; await "^button 9 " "$1"
  press 0 "$1"; await "^nav 0 " "$1"
  press 2 "$1"; await "^nav 2 " "$1"
  press 3 "$1"; await "^nav 3 " "$1"
  press 1 "$1"; await "^nav 1 " "$1"
  press 4 "$1"; await "^nav 4 " "$1"
  shot inserted
  press 7 "$1"; await "^nav 7 " "$1"
  press 5 "$1"; confirm Escape; await "^nav 5 .* records 201 " "$1"
  press 5 "$1"; confirm Return; await "^nav 5 .* records 200 " "$1"
  kill $pid; wait $pid 2>/dev/null || true
  [ -n "${wm:-}" ] && kill $wm 2>/dev/null || true
' "$build" "$out"
cat "$out"
fail=0
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "current 1 Болт М5"          # the first match, found while typing
check "count 107"                  # 40 names and 67 groups hold "болт"
check "expect 107"
check "current 4 Шпилька М8"       # Down, Down: past record 1's second match to record 4
check "records 93"                 # Enter keeps the records with a match
check "records 200"                # Escape brings them all back
check "count "                     # and forgets the count
check "nav 0 current 1 records 200 state browse"      # first
check "nav 2 current 2 records 200 state browse"      # next
check "nav 3 current 200 records 200 state browse"    # last
check "nav 1 current 199 records 200 state browse"    # prior
check "nav 4 current 201 records 200 state insert"    # insert: a new record being edited
check "nav 7 current 201 records 201 state browse"    # post
check "nav 5 current 201 records 201 state browse"    # delete, "Delete record?" cancelled
grep -qE "^nav 5 current [0-9]+ records 200 state browse$" "$out" || { echo "MISSING: nav 5 ... records 200"; fail=1; }
grep -q "^TIMEOUT" "$out" && { grep "^TIMEOUT" "$out"; fail=1; }
[ $fail = 0 ] && echo "searchdemo: all checks passed"
exit $fail

#!/usr/bin/env bash
# Drives the search demo under a virtual X server with xdotool and checks what it reports: Ctrl+F
# and a typed Cyrillic word find the first match and count the cells that hold it (the count a
# direct case-insensitive pass gives), Down steps to the next match, Enter filters to the records
# with a match, Escape brings every record back and forgets the count.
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
[ $fail = 0 ] && echo "searchdemo: all checks passed"
exit $fail

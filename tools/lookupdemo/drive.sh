#!/usr/bin/env bash
# Drives the lookup demo under a virtual X server with xdotool and checks what it reports: a
# worker found in the lookup drop-down by a typed Cyrillic prefix and its key written with Enter;
# the Name column filtered through the custom filter dialog and through the filter drop-down that
# its title's filter button opens (a ticked value, then "(Условие...)"), apostrophes included.
#   tools/lookupdemo/drive.sh [build dir]     (screenshots go to build dir/lookupdemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  set -e
  if command -v openbox >/dev/null; then openbox --sm-disable >/dev/null 2>&1 & wm=$!; sleep 0.5; fi
  "$0"/lookupdemo --shot "$0"/lookupdemo-shot.png > "$1" 2>&1 &
  pid=$!
  for i in $(seq 50); do win=$(xdotool search --name "^Lookup demo$" 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.2; done
  xdotool windowmove --sync "$win" 0 0; xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.5
  key() { xdotool key "$@"; sleep 0.3; }
  shot() { key F12; sleep 0.3; cp "$0"/lookupdemo-shot.png "$0"/lookupdemo-$1.png; }
  # The last point the demo reported for a name.
  at() { grep "^at $1 " "$2" | tail -1 | cut -d" " -f3-4; }
  click() { xdotool mousemove --sync $1 $2 click 1; sleep 0.4; }
  key F10
  click $(at edit "$1")
  xdotool type --delay 150 "Иванова"; sleep 0.5
  shot lookup
  key Return
  # The custom filter dialog: "содержит" (the twelfth item) and a value with an apostrophe.
  key F5; sleep 1; key F10
  click $(at operator1 "$1")
  for i in $(seq 11); do key Down; done
  key Return
  click $(at value1 "$1")
  xdotool type --delay 150 "'"'"'Ne"; sleep 0.3
  shot dialog
  key Return; sleep 0.5
  # The filter drop-down from the filter button of the Name title: tick one value, then OK.
  xdotool windowactivate --sync "$win" 2>/dev/null || true; sleep 0.3
  key F10
  click $(at titlebutton "$1"); sleep 0.5
  key F10
  shot dropdown
  click $(at "item:д'"'"'Артаньян" "$1")
  click $(at dropok "$1")
  sleep 0.5
  shot filtered
  # Its "(Условие...)": "содержит" and a typed value replace the ticked one.
  click $(at titlebutton "$1"); sleep 0.5
  key F10
  click $(at custom "$1"); sleep 1
  key F10
  click $(at operator1 "$1")
  key Home
  for i in $(seq 11); do key Down; done
  key Return
  click $(at value1 "$1")
  key ctrl+a
  xdotool type --delay 150 "Бол"; sleep 0.3
  shot condition
  key Return; sleep 0.8
  shot conditioned
  kill $pid; wait $pid 2>/dev/null || true
  [ -n "${wm:-}" ] && kill $wm 2>/dev/null || true
' "$build" "$out"
cat "$out"
fail=0
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
check "selected Иванов Иван"                  # found by the prefix "Ива"
check "selected Иванова Мария"                # and by "Иванова"
check "key 103 Иванова Мария"                 # Enter writes the worker's key
check "filter ~%'Ne%"                         # contains 'Ne
check "rows 2: O'Neil,O'Neill"
check "filter ='д''Артаньян'"                 # a value ticked in the drop-down
check "rows 1: д'Артаньян"
check "filter ~'%Болт%'"                      # "(Условие...)" from the drop-down ("Бол" completed)
check "rows 2: Болт,Болт М8"
[ $fail = 0 ] && echo "lookupdemo: all checks passed"
exit $fail

#!/usr/bin/env bash
# Drives the clipboard demo under a virtual X server: every record of a grid whose values hold
# tabs, line breaks and quotes is selected with Ctrl+A and copied with Ctrl+C; then each standard
# target other programs paste from is read back with xclip and every value compared with the
# grid's: the UTF-8 text (quoted where a value holds a tab, a line break or a leading quote), the
# HTML table, the RTF under both names, the CSV, and the XML Spreadsheet under the office suite's
# name.
#   tools/clipdemo/drive.sh [build dir]
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
command -v xclip >/dev/null || { echo "clipdemo: xclip is missing (scripts/install-deps.sh)"; exit 77; }
py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || { echo "clipdemo: python3 is missing"; exit 77; }
. "$(dirname "$0")/../x11demo.sh"
x11demo_start

demo_start "^Grid clipboard$" "$build"/clipdemo
wait_line "^ready"
to_corner
after "^values " xdotool key --window "$win" F5
grep "^values " "$DEMO_OUT" | tail -1 | cut -d" " -f2- >"$X11DEMO_WORK/values.json"
xdotool key --window "$win" ctrl+Home ctrl+a ctrl+c
x11demo_until "$X11DEMO_TIMEOUT" sh -c 'xclip -selection clipboard -t TARGETS -o | grep -qx text/html' ||
  x11demo_fail "no HTML on the clipboard after ${X11DEMO_TIMEOUT}s"
xclip -selection clipboard -t TARGETS -o >"$X11DEMO_WORK/targets"
for t in "text/plain;charset=utf-8" UTF8_STRING text/html text/rtf application/rtf text/csv \
         'application/x-openoffice;windows_formatname="XML Spreadsheet"'; do
  f=$X11DEMO_WORK/$(echo "$t" | tr -c 'a-zA-Z0-9\n' '_')
  xclip -selection clipboard -t "$t" -o >"$f" 2>/dev/null || : >"$f"
done
demo_stop >/dev/null
"$py" "$(dirname "$0")/check.py" "$X11DEMO_WORK"

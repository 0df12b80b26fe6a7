#!/usr/bin/env bash
# Drives the data grid demo under a virtual X server with xdotool and checks what it reports and
# what it puts on the clipboard: records marked by clicks in the indicator with Shift, a rectangle
# of cells by Shift+click, Ctrl+C of each (the clipboard read back with xclip), columns selected in
# the strip under the titles, sized as one block by dragging one title's border, the wheel over the view
# (with Shift over the records), a column fitted by a double click on its border, the first record
# dragged by the indicator below the fourth, and sorting by a title click and back; every data row
# of one height; before that, the keyboard: arrows, a page down, Ctrl+End and Ctrl+Home, a search
# typed in Cyrillic on the names, one without time-out ended by a move of the record, and a range
# of records marked with Shift+arrows; last, the
# second title dragged into the grouping panel groups the records by its column and its box dragged
# back out into the grid ungroups them, and the indicator's title clicked twice selects every
# record and clears the selection again, and two selected columns moved as a block by one of
# their titles; then row panels:
# the arrows stepping cell to cell, a click on a panel's cell, a title cell's edge sized, a sort,
# and the same panels read right to left; last, a grid grouped by name walked with Down and Up over
# shut and open groups, the row of the indicator and the table's current record agreeing at every
# step; a data-aware editor of each kind hosted over a cell, typed into and posted; selected
# cells dragged onto a list; and a search through many records stopped by Escape pressed on the
# keyboard while it runs; last, a grid that fits its columns to its width keeps them to the edge
# as records come and go.
#   tools/dbgriddemo/drive.sh [build dir]     (screenshots go to build dir/dbgriddemo-*.png)
set -euo pipefail
build=$(cd "${1:-build/asan}" && pwd)
command -v xclip >/dev/null || { echo "dbgriddemo: xclip is missing (scripts/install-deps.sh)"; exit 77; }
. "$(dirname "$0")/../x11demo.sh"
x11demo_start
# The three runs' outputs, and the clipboard as the script read it.
out=$X11DEMO_WORK/grid.log out2=$X11DEMO_WORK/exchange.log out3=$X11DEMO_WORK/panels.log out4=$X11DEMO_WORK/panels-rtl.log
out5=$X11DEMO_WORK/groups.log
clips=$X11DEMO_WORK/clipboard.log
: >"$clips"

# The keys go to the grid's window; the form sees the F keys first and prints its reports, so a
# report also says that every key and every pointer action before it has been handled: F8 the
# keyboard's state (last line "key page"), F11 the selection, widths and sorting (last line
# "first"), F6 the view (its order line), F10 where things are (last line "border 3"), F4 the
# grouping, F12 a screenshot. F7 and F9 switch record moving and row selection silently.
key() { xdotool key --window "$win" "$@"; }
keys() { after "^key page " key "$@" F8; }
report() { after "^first " key "$@" F11; }
viewed() { after "^view order " key "$@" F6; }
places() { after "^border 3 " key "$@" F10; }
# Waits for the pointer actions so far (the grouping report is one neutral line).
sync() { after "^groups " key F4; }
shot() { after "^shot " key F12; cp "$build"/dbgriddemo-shot.png "$build"/dbgriddemo-$1.png; }
# Where the demo last said things are.
cell() { last_of "cell $1 $2 " 4-5; }
place() { last_of "$1 $2 " 3-4; }
click() { click_at "$1" "$2"; }
shiftclick() { xdotool mousemove "$1" "$2" keydown shift click 1 keyup shift; }
# A drag: the button pressed at the first point, the pointer through the others (each move awaited,
# so the grid sees every one), released at the last unless --hold.
drag() {
  local hold=
  [ "$1" = --hold ] && { hold=1; shift; }
  xdotool mousemove "$1" "$2" mousedown 1; shift 2
  while [ $# -ge 2 ]; do xdotool mousemove "$1" "$2"; sync; shift 2; done
  [ -n "$hold" ] || { xdotool mouseup 1; sync; }
}
# The clipboard once the grid has put something new on it (xclip asks the demo for it).
last_clip=
read_clip() {
  local c end=$((SECONDS + X11DEMO_TIMEOUT))
  while :; do
    c=$(xclip -selection clipboard -o 2>/dev/null | "$@" | tr "\t\r\n" "|~/" || true)
    [ -n "$c" ] && [ "$c" != "$last_clip" ] && break
    [ $SECONDS -lt $end ] || x11demo_fail "nothing new on the clipboard after ${X11DEMO_TIMEOUT}s"
    sleep 0.1
  done
  last_clip=$c
  echo "clipboard $c" >>"$clips"
}
# Ends a run, keeping its output.
finish() { cp "$DEMO_OUT" "$1"; demo_stop >/dev/null; }

demo_start "^Data grid$" "$build"/dbgriddemo --shot "$build"/dbgriddemo-shot.png
to_corner
places                               # the grid has the keys
# The keyboard first, reported by F8; it leaves the grid as it found it (first record, first
# column, nothing marked, no row selection).
keys Down Down
keys Next
keys ctrl+End
keys ctrl+Home
key Right
xdotool type --window "$win" --delay 150 "шп"
keys; shot search
keys Return                          # Enter ends the search
# A search without time-out (Ctrl+F) ends when the record moves under it: the next letter starts
# a search of its own from the top. The reports between (F8 walks over the marked records and comes
# back) do not end it.
key ctrl+f
xdotool type --window "$win" --delay 150 "в"
keys
keys Down
xdotool type --window "$win" --delay 150 "ш"
keys Return
key F9 ctrl+Home                     # row selection
keys shift+Down shift+Down shift+Down; shot range
keys shift+Up                        # the step back unmarks the record it leaves
keys Escape F9 ctrl+Home Home

# Where the window manager put things: the last report of each place wins.
places
click $(cell -1 1)                   # mark the second record in the indicator
shiftclick $(cell -1 4)              # and extend to the fifth
report; shot records
key ctrl+c; read_clip cat

click $(cell 1 2)                    # a plain click on a cell drops the marks
shiftclick $(cell 2 5)               # a rectangle from (Name, 3) to (Qty, 6)
report; shot rectangle
key ctrl+c; read_clip cat

click $(place strip 1)               # columns: Name, then Shift to Price
shiftclick $(place strip 3)
report

b=($(place border 1))                # size Name by 40 pixels
drag ${b[0]} ${b[1]} $((b[0] + 20)) ${b[1]} $((b[0] + 40)) ${b[1]}
report; shot sized
click $(cell 1 2)                    # a plain click on a cell drops the column selection

# The wheel scrolls the view and leaves the record; with Shift it moves the record.
viewed F10
xdotool mousemove $(cell 1 3)
xdotool click 5; sync; xdotool click 5
viewed
keys
xdotool keydown shift click 5 keyup shift
keys
xdotool click 4; sync; xdotool click 4
viewed; shot wheel

# A double click on the border of Price fits it to its numbers.
places
xdotool mousemove $(place border 3) click --repeat 2 --delay 80 1
viewed; shot fitted

# The first record dragged by the indicator below the fourth.
key F7
f=($(cell -1 0)); g=($(cell -1 3))
drag --hold ${f[0]} ${f[1]} ${f[0]} $((f[1] + 8)) ${g[0]} ${g[1]}
shot dragging                        # the insertion line under the fourth record
xdotool mouseup 1
viewed F7; shot dragged

places                               # places after sizing
click $(place title 2)               # sort by Qty, then the other way round
report; shot sorted
t=($(place title 2))                 # a few pixels aside: two clicks, not a double click
click $((t[0] + 8)) ${t[1]}
report

t=($(place title 1)); u=($(place title 3))   # move Name past Price by its title
drag --hold ${t[0]} ${t[1]} $((t[0] + 12)) ${t[1]} ${u[0]} ${u[1]}
shot moving                          # the floating title above the titles, its arrow at the target
xdotool mouseup 1
report

# The grouping panel: the second title (Qty, since Name moved last) dragged into it groups by Qty.
places F5
t=($(place title 1)); p=($(place panel 0))
drag --hold ${t[0]} ${t[1]} $((t[0] + 12)) ${t[1]} ${t[0]} $((p[1] + 2)) ${p[0]} ${p[1]}
shot grouping                        # the insertion marker in the panel
xdotool mouseup 1
after "^groups " key F4; shot grouped
# The level's box dragged out of the panel down into the grid: the grouping goes, Qty shows again.
after "^panel 0 " key F5; places
b=($(place box 0)); c=($(cell 0 1))
drag ${b[0]} ${b[1]} $((b[0] + 12)) ${b[1]} ${b[0]} ${c[1]} ${c[0]} ${c[1]}
after "^groups " key F4; report; shot ungrouped
# The indicator's title: a first click selects every record, a second one clears the selection.
places
click $(place title -1); report
sleep 0.6                            # two clicks, not a double click
click $(place title -1); report
# A block of selected columns moved by one of its titles: Qty and Price, selected in the strip,
# dragged by Qty's title onto Name's, go past Name together.
places
click $(place strip 1); shiftclick $(place strip 2)
t=($(place title 1)); u=($(place title 3))
drag ${t[0]} ${t[1]} $((t[0] + 12)) ${t[1]} ${u[0]} ${u[1]}
report
finish "$out"

grep -v "^cell \|^title \|^strip \|^border \|^shot " "$out"
cat "$clips"
fail=0
# Every data row is as high as the others (the first one too).
pitch=$(grep "^cell 0 " "$out" | head -8 | awk '{y[NR]=$5} END {for (i = 2; i <= NR; i++) print y[i] - y[i-1]}' | sort -u)
[ "$(echo "$pitch" | wc -l)" = 1 ] || { echo "MISSING: data rows of one height (steps: $(echo $pitch))"; fail=1; }
# The keyboard's reports, each a block of lines starting at "key current".
keyblock() { awk -v n="$1" '/^key current /{b++} b==n' "$out"; }
inkey() { keyblock "$1" | has -xF "key $2" || { echo "MISSING in key report $1: key $2"; fail=1; }; }
page=$(keyblock 1 | sed -n "s/^key page //p")
inkey 1 "current 3"
inkey 2 "current $((3 + page))"
inkey 3 "current 30"
inkey 4 "current 1"
# The scroll bars as the window shows them: the vertical one follows the moves to its ends and
# back, the horizontal one (the columns fit) stays off however often the grid sets it.
vbar() { keyblock "$1" | sed -n "s/^key vbar //p"; }
vmax=$(vbar 3 | cut -d' ' -f2)
[ "$(vbar 1)" = "0 $vmax on" ] || { echo "MISSING: the vertical bar at the top before the moves ($(vbar 1))"; fail=1; }
[ "$(vbar 3)" = "$vmax $vmax on" ] && [ "$vmax" -gt 0 ] || { echo "MISSING: the vertical bar at its end after Ctrl+End ($(vbar 3))"; fail=1; }
[ "$(vbar 4)" = "0 $vmax on" ] || { echo "MISSING: the vertical bar back at the top after Ctrl+Home ($(vbar 4))"; fail=1; }
for b in 1 2 3 4; do inkey $b "hbar off"; done
inkey 5 "current 5"                 # "шп" finds Шпилька, the first name that begins so
inkey 5 "column 1"
inkey 5 "search Шп"                 # the text takes the case of the name found
inkey 6 "search -"
inkey 6 "current 5"
inkey 7 "search В"                  # Винт, the first name that begins so
inkey 7 "current 3"
inkey 8 "search -"                  # Down ended it
inkey 8 "current 4"
inkey 9 "current 2"                 # "ш" alone: Шайба (after "В" it would have found nothing)
inkey 9 "search -"                  # Enter ended that one
inkey 10 "marked 1,2,3,4"
inkey 10 "current 4"
inkey 11 "marked 1,2,3"
inkey 11 "current 3"
inkey 12 "marked "
inkey 12 "current 1"
inkey 12 "column 0"
# The wheel: the view's top row in the F6 reports, the record in the F8 reports after the keyboard's.
view() { awk -v n="$1" '/^view top /{b++} b==n' "$out"; }
inview() { view "$1" | has -xF "view $2" || { echo "MISSING in view report $1: view $2"; fail=1; }; }
inview 1 "top 0"
inview 2 "top 2"                    # two notches, a row each
cur=$(keyblock 13 | sed -n "s/^key current //p")
[ -n "$cur" ] && inkey 14 "current $((cur + 1))"   # Shift: the next record
inview 3 "top 0"
view 4 | has "^view width Price " && [ "$(view 4 | sed -n "s/^view width Price //p")" -lt 100 ] ||
  { echo "MISSING: Price fitted below 100 by the double click"; fail=1; }
inview 5 "order 2,3,4,1,5,6"
check() { grep -qxF "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
clipped() { grep -qxF "$1" "$clips" || { echo "MISSING: $1"; fail=1; }; }
# Each F11 report is a block; the checks name the lines each block must hold, in order.
block() { awk -v n="$1" '/^current /{b++} b==n' "$out"; }
inblock() { block "$1" | has -xF "$2" || { echo "MISSING in report $1: $2"; fail=1; }; }
inblock 1 "selection records"
inblock 1 "marked 2,3,4,5"
inblock 1 "current 5"
clipped "clipboard 2|Шайба|3|3~/3|Винт|10|4,5~/4|Заклёпка|6|6~/5|Шпилька|2|7,5~/"
inblock 2 "selection rectangle"
inblock 2 "marked "
clipped "clipboard Винт|10~/Заклёпка|6~/Шпилька|2~/Болт|9~/"
inblock 3 "selection columns"
inblock 4 "width Name 140"
inblock 4 "width Qty 140"               # the selected columns are sized as one block
inblock 4 "width Price 140"
inblock 5 "sort Qty down"
inblock 5 "first 3 10"                # down: the largest quantity first
inblock 6 "sort Qty up"
inblock 6 "first 11 0"
# The moved column is no longer second; its width went with it.
[ "$(block 7 | grep "^width" | sed -n 2p)" != "width Name 140" ] || { echo "MISSING: Name moved by its title"; fail=1; }
inblock 7 "width Name 140"
check "groups Qty"
check "group Qty: 0 (2)"
# Dragged out of the panel, the level went and its column shows again.
[ "$(grep "^groups" "$out" | tail -1)" = "groups " ] || { echo "MISSING: the level dragged out of the panel ungrouped"; fail=1; }
block 8 | has "^width Qty " && ! block 8 | has "^hidden " ||
  { echo "MISSING: every column shown again after ungrouping"; fail=1; }
inblock 9 "selection all"
inblock 10 "selection none"
order=$(block 11 | grep "^width " | cut -d" " -f2 | tr "\n" " ")
[ "$order" = "ID Name Qty Price " ] || { echo "MISSING: the selected block moved past Name (columns: $order)"; fail=1; }

# The clipboard between two grids (--exchange): every record of the first grid copied with Ctrl+A
# and Ctrl+C, the text flavour read back with xclip, and pasted with Ctrl+V into the empty second
# grid, which must then hold the same records, the Null and the name outside the ANSI code page too.
demo_start "^Data grid exchange$" "$build"/dbgriddemo --exchange --shot "$build"/dbgriddemo-shot.png
to_corner
after "^data2 " key F5               # the grid has the keys
key ctrl+Home ctrl+a ctrl+c
read_clip head -3
echo "targets $(xclip -selection clipboard -t TARGETS -o | tr "\n" " ")" >>"$clips"
after "^data2 " key F5
click $(last_of "paste " 2-3)        # under its rows: a click on its current cell opens the editor
after "^data2 " key ctrl+v F5
shot exchange
# Text another program put on the clipboard (UTF-8, its lines ended by a lone LF) pasted with
# Ctrl+V from the second grid's first Name cell down: the first two records take the two names.
click $(last_of "paste " 2-3)
key ctrl+Home Home Right
printf 'Ёжик\nЛис «Б»' | xclip -selection clipboard -i
x11demo_until "$X11DEMO_TIMEOUT" sh -c 'xclip -selection clipboard -o | grep -q "Лис"' ||
  x11demo_fail "the other program's text is not on the clipboard"
after "^data2 " key ctrl+v F5
finish "$out2"
grep "^rows" "$out2"
tail -2 "$clips"
grep -qxF "clipboard ID|Name|Qty|Price~/1|Гайка|7|1,5~/2|Шайба|3|3~/" "$clips" ||
  { echo "MISSING: the titles and the first records as tab-separated text"; fail=1; }
grep "^targets " "$clips" | has "application/x-sdelka-VCLDBIF" || { echo "MISSING: the binary grid format"; fail=1; }
[ "$(grep "^rows2 " "$out2" | tail -2 | tr "\n" " ")" = "rows2 30 rows2 30 " ] || { echo "MISSING: 30 records pasted"; fail=1; }
d1=$(grep "^data1 " "$out2" | tail -1 | cut -d" " -f2-); d2=$(grep "^data2 " "$out2" | tail -2 | head -1 | cut -d" " -f2-)
[ -n "$d1" ] && [ "$d1" = "$d2" ] || { echo "MISSING: the second grid holds every value of the first"; echo "  $d1"; echo "  $d2"; fail=1; }
echo "$d2" | has -F "30|Болт Ø8 «М»|1|<null>;" || { echo "MISSING: the Null and the wide name arrived"; fail=1; }
d3=$(grep "^data2 " "$out2" | tail -1 | cut -d" " -f2-)
[ "${d3#"1|Ёжик|"*";2|Лис «Б»|"}" != "$d3" ] && [ "${d3#*";3|"}" = "${d2#*";3|"}" ] ||
  { echo "MISSING: another program's text pasted into the first two names"; echo "  $d3"; fail=1; }

# Row panels (--rowpanel): the arrows step cell to cell through a panel (Right to Name, Down to Qty
# under it, Down again into the next record's Name), a click makes a cell of the fourth record
# current, the right edge of ID's title cell dragged 30 pixels widens ID, a title click sorts.
# Here F8 reports the panel's state (its last width line is Price's) and F10 where the panel cells,
# titles and title edges are (the last one Price's edge).
demo_start "^Data grid panels$" "$build"/dbgriddemo --rowpanel --shot "$build"/dbgriddemo-shot.png
to_corner
panel() { after "^panel width Price " key "$@" F8; }
pplaces() { after "^pedge Price " key "$@" F10; }
pplaces                              # the grid has the keys
panel Right
panel Down
panel Down
pplaces
click $(last_of "pcell Price 3 " 4-5)
panel
e=($(last_of "pedge ID " 3-4))
drag ${e[0]} ${e[1]} $((e[0] + 15)) ${e[1]} $((e[0] + 30)) ${e[1]}
panel; pplaces
click $(last_of "ptitle Qty " 3-4)
panel; shot rowpanel
finish "$out3"
grep "^panel " "$out3"
pblock() { awk -v n="$1" '/^panel current /{b++} b==n' "$out3"; }
inpanel() { pblock "$1" | has -xF "panel $2" || { echo "MISSING in panel report $1: panel $2"; fail=1; }; }
inpanel 1 "column Name"
inpanel 1 "current 1"
inpanel 2 "column Qty"
inpanel 3 "column Name"
inpanel 3 "current 2"
inpanel 4 "current 4"
inpanel 4 "column Price"
inpanel 5 "width ID 90"
inpanel 5 "width Name 160"
inpanel 6 "sort Qty down"

# Row panels read right to left (--rowpanel --rtl): Left steps on to Name, a click makes a cell of
# the fourth record current, and ID's title edge, now on its left, dragged 30 pixels left widens it.
demo_start "^Data grid panels$" "$build"/dbgriddemo --rowpanel --rtl --shot "$build"/dbgriddemo-shot.png
to_corner
pplaces
panel Left
pplaces
click $(last_of "pcell Price 3 " 4-5)
panel
e=($(last_of "pedge ID " 3-4))
drag ${e[0]} ${e[1]} $((e[0] - 15)) ${e[1]} $((e[0] - 30)) ${e[1]}
panel; shot rowpanel-rtl
finish "$out4"
rblock() { awk -v n="$1" '/^panel current /{b++} b==n' "$out4"; }
inrtl() { rblock "$1" | has -xF "panel $2" || { echo "MISSING in right-to-left panel report $1: panel $2"; fail=1; }; }
inrtl 1 "column Name"
inrtl 2 "current 4"
inrtl 2 "column Price"
inrtl 3 "width ID 90"

# Groups (--grouped): the records grouped by name, the groups shut, each with a footer row. F8
# reports "walk ROW KIND ROWID ID" (the indicator's data row, what it shows, the record that row
# stands for, the table's current record). Down and Up step one row at a time, a shut group one
# step however many records it holds, though the table holds the groups' records interleaved
# (Болт 6,12,...; Винт 3,9,...; Гайка 1,7,13,19,25; Заклёпка 4,10,...; Шайба 2,8,...; Шпилька 5,...).
demo_start "^Data grid groups$" "$build"/dbgriddemo --grouped --shot "$build"/dbgriddemo-shot.png
to_corner
walk() { after "^walk " key "$@" F8; }
walk                                 # the grid has the keys
walk ctrl+Home
walk Down
walk Down
walk Right                           # Гайка opens
for i in 1 2 3 4 5 6 7 8; do walk Down; done
shot groups
for i in 1 2 3; do walk Up; done
walk ctrl+End
walk Down                            # past the last row nothing moves
finish "$out5"
grep "^walk " "$out5"
# The indicator's row and the current record agree at every step.
grep "^walk " "$out5" | awk '$4 != $5 {print "MISSING: the current record " $5 " on row " $2 " (" $3 " of record " $4 ")"; bad=1} END {exit bad}' ||
  fail=1
walked=$(grep "^walk " "$out5" | tail -n +2 | cut -d" " -f2-4 | tr "\n" "/")
want="0 group 6/1 group 3/2 group 1/2 group 1/3 record 1/4 record 7/5 record 13/6 record 19/7 record 25/8 footer 25/"
want+="9 group 4/10 group 2/9 group 4/8 footer 25/7 record 25/11 group 5/11 group 5/"
[ "$walked" = "$want" ] || { echo "MISSING: the walk over the groups"; echo "  got  $walked"; echo "  want $want"; fail=1; }

# Group rows in a 24 pt level font (--grouped, F3 reports "grouprow HEIGHT TEXT STANDARD"): the
# group rows grow to their font and the record rows keep theirs; the current group row is shown
# highlighted and its footer row walked with Tab and End, its current cell highlighted; a 24 pt
# title font makes the title row taller (dbgriddemo-grouprows*.png).
out6=$X11DEMO_WORK/grouprows.log
demo_start "^Data grid groups$" "$build"/dbgriddemo --grouped --shot "$build"/dbgriddemo-shot.png
to_corner
walk ctrl+Home
after "^grouprow " key F3
walk Down
shot grouprows
walk Down
walk Right                           # Гайка opens: five records, its footer on row 8
for i in 1 2 3 4 5 6; do walk Down; done
walk Tab
walk End
shot grouprows-footer
# The footer row's current cell shows in the selection colour; Qty's title in a 24 pt font gets a
# title row tall enough for it (dbgriddemo-grouprows-title.png).
after "^titlerow " key F2
shot grouprows-title
finish "$out6"
read -r gh gth gstd < <(grep "^grouprow " "$out6" | tail -1 | cut -d" " -f2-4)
[ "$gh" -gt "$gth" ] && [ "$gh" -gt "$gstd" ] ||
  { echo "MISSING: group rows as high as their 24 pt font (got $gh for text $gth, records $gstd)"; fail=1; }
# Tab and End on the footer row stay on it.
[ "$(grep "^walk " "$out6" | tail -3 | cut -d" " -f2-3 | tr "\n" "/")" = "8 footer/8 footer/8 footer/" ] ||
  { echo "MISSING: Tab and End along the footer row"; grep "^walk " "$out6" | tail -3; fail=1; }
read -r fshown fsel < <(grep "^footcell " "$out6" | tail -1 | cut -d" " -f2-3)
[ -n "$fshown" ] && [ "$fshown" = "$fsel" ] ||
  { echo "MISSING: the footer row's current cell in the selection colour (shown $fshown, selection $fsel)"; fail=1; }
read -r th tt < <(grep "^titlerow " "$out6" | tail -1 | cut -d" " -f2-3)
[ "$th" -ge $((tt + 4)) ] || { echo "MISSING: a title row of $((tt + 4)) for the 24 pt title (got $th)"; fail=1; }

# ---- The indicator (--indicator): 200 records read through the data link's buffer. F8 reports the
# current row's glyph as the screen shows it ("ind glyph", '#' black), the data set's state and the
# row numbers in view ("ind nums"). A digit typed into Qty edits the record (the edit glyph), Escape
# cancels (the arrow), Insert inserts (the insert glyph, no number on that row); after Ctrl+End the
# rows show the records' own numbers up to 200, with the marks of every tenth between; there
# Ctrl+' sets Qty from the record before ("ind qty"), and Escape takes it back.
out7=$X11DEMO_WORK/indicator.log
demo_start "^Data grid indicator$" "$build"/dbgriddemo --indicator --shot "$build"/dbgriddemo-shot.png
to_corner
ind() { after "^ind end" key "$@" F8; }
ind                                  # the grid has the keys
ind Right Right F2 5
ind Escape Escape
ind Insert
shot indicator-insert
ind Escape
ind ctrl+End
shot indicator-end
ind ctrl+apostrophe                  # Qty of record 200 (3) takes record 199's (7)
ind Escape
finish "$out7"
iblock() { awk -v n="$1" '/^ind glyph /{b++} b==n' "$out7"; }
arrow="..#......|..##.....|..###....|..####...|..#####..|..####...|..###....|..##.....|..#......"
ibeam="..##.##..|....#....|....#....|....#....|....#....|....#....|....#....|....#....|..##.##.."
star=".........|....#....|.#..#..#.|..#.#.#..|...###...|..#.#.#..|.#..#..#.|....#....|........."
inind() { iblock "$1" | has -xF "ind $2" || { echo "MISSING in indicator report $1: ind $2"; iblock "$1"; fail=1; }; }
inind 1 "glyph $arrow"
inind 1 "state browse"
inind 2 "glyph $ibeam"
inind 2 "state edit"
inind 3 "glyph $arrow"
inind 3 "state browse"
inind 4 "glyph $star"
inind 4 "state insert"
inind 5 "glyph $arrow"
nums=$(iblock 6 | grep "^ind nums " | cut -d" " -f3)
last=${nums##*,}
[ "$last" = 200 ] || { echo "MISSING: the last row's number 200 after Ctrl+End (got $nums)"; fail=1; }
echo "$nums" | tr , "\n" | has -x 190 || { echo "MISSING: the mark 190 among $nums"; fail=1; }
echo "$nums" | tr , "\n" | has -xE '[0-9]{1,2}' && { echo "MISSING: screen row numbers instead of records' ($nums)"; fail=1; }
inind 6 "qty 3"
inind 7 "state edit"
inind 7 "qty 7"
inind 8 "state browse"
inind 8 "qty 3"

# Hosted editors (--editors): on each record in turn a click makes the cell of one column current,
# F3 hosts that column's editor over it, the keys go into the editor, F5 hides it (it writes the
# record) and Down moves the grid off the record, which posts it: the demo prints every post.
out8=$X11DEMO_WORK/editors.log
demo_start "^Data grid editors$" "$build"/dbgriddemo --editors --shot "$build"/dbgriddemo-shot.png
to_corner
after "^ecell Photo 7 " key F10      # the grid has the keys
host() { click $(last_of "ecell $1 $2 " 4-5); after "^hosted $1\$" key F3; }
post() { after "^hidden $1\$" key F5; after "^posted " key Down; }
etype() { xdotool type --window "$win" --delay 120 "$1"; }
host Name 0; etype "Винт"
# The grid moves between its cells with Tab: the hosted editor keeps the key (and types no tab).
key Tab; after "^focus Name " key F6
[ "$(last_of "focus Name " 3)" = 1 ] || { echo "MISSING: Tab kept by the hosted editor"; fail=1; }
post Name
host Qty 1; etype "12"; post Qty
host Day 2; etype "05032026"; post Day
host Kind 3; etype "Гайка"; post Kind
host Dept 4; etype "Сварка"; post Dept
# The check box column steps its value on a click of its cell: the cell is reached by the keys.
click $(last_of "ecell Note 5 " 4-5); key Left; after "^hosted Done\$" key F3; key space; post Done
host Note 6; etype "Заметка"; shot editors; post Note
# A 12 x 9 picture on the clipboard, pasted into the image with Shift+Insert.
python3 - "$X11DEMO_WORK/photo.png" <<'PNG'
import struct, sys, zlib
w, h = 12, 9
rows = b"".join(b"\0" + b"\xff\0\0" * w for _ in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PNG
xclip -selection clipboard -t image/png -i "$X11DEMO_WORK/photo.png"
host Photo 7; key shift+Insert; post Photo
finish "$out8"
grep "^posted " "$out8"
for want in "1 Name Винт" "2 Qty 12" "3 Day 05.03.2026" "4 Kind Гайка" "5 Dept 2" "6 Done True" \
            "7 Note Заметка" "8 Photo 12x9"; do
  grep -qxF "posted $want" "$out8" || { echo "MISSING: posted $want"; fail=1; }
done

# Dragging selected cells (--drag): a rectangle of Name and Qty over three records, selected by a
# click and a Shift+click, pressed inside and carried onto the list at the right, which adds a line
# per record; then a press outside the selection is a click of the grid's own and drags nothing.
out9=$X11DEMO_WORK/drag.log
demo_start "^Data grid drag$" "$build"/dbgriddemo --drag --shot "$build"/dbgriddemo-shot.png
to_corner
dreport() { after "^dlist " key F11; }
after "^drop " key F10               # the grid has the keys
click $(last_of "dcell 1 1 " 4-5)
shiftclick $(last_of "dcell 2 3 " 4-5)
dreport
c=($(last_of "dcell 1 2 " 4-5)); d=($(last_of "drop " 2-3))
xdotool mousemove ${c[0]} ${c[1]} mousedown 1 mousemove $((c[0] + 6)) ${c[1]}
after "^dragover " xdotool mousemove ${d[0]} ${d[1]}
after "^enddrag " xdotool mouseup 1
dreport; shot drag-cells
click $(last_of "dcell 0 5 " 4-5)
dreport; shot drag-after
finish "$out9"
grep -v "^dcell \|^drop \|^shot " "$out9"
dblock() { awk -v n="$1" '/^dselection /{b++} b==n' "$out9"; }
indrag() { dblock "$1" | has -xF "$2" || { echo "MISSING in drag report $1: $2"; fail=1; }; }
indrag 1 "dselection rectangle"
indrag 1 "dlist 0"
grep -qxF "dragover accepted" "$out9" || { echo "MISSING: the list accepts the grid's drag"; fail=1; }
grep -qxF "enddrag list" "$out9" || { echo "MISSING: the drag ended on the list"; fail=1; }
[ "$(grep -c "^enddrag " "$out9")" = 1 ] || { echo "MISSING: one drag only"; fail=1; }
indrag 2 "dlist 3"
for item in "Шайба|3" "Винт|10" "Заклёпка|6"; do indrag 2 "ditem $item"; done
indrag 2 "dselection rectangle"      # the dragged cells stay selected
indrag 2 "dcurrent 3"                # the press made the pressed cell current
indrag 3 "dselection none"
indrag 3 "dcurrent 6"
indrag 3 "dlist 3"

# A long search (--search): a letter that no name begins with sends the in-place search through
# all 100 000 records (seconds of reading); Escape pressed on the keyboard meanwhile (through the
# X server's keyboard, as a user presses it, not sent to the window) ends the search where it is,
# the current record the one it started from, and the grid never gets the key (its in-place search
# goes on). Escape pressed again, with no search running, is the grid's: it ends the in-place search.
out10=$X11DEMO_WORK/search.log
demo_start "^Data grid search$" "$build"/dbgriddemo --search
to_corner
sreport() { after "^search end" key "$@" F8; }
sreport
reads0=$(last_of "search reads " 3)
key q
sleep 0.5
xdotool keydown Escape sleep 0.1 keyup Escape
sreport
reads1=$(last_of "search reads " 3)
sreport Escape
finish "$out10"
sblock() { awk -v n="$1" '/^search reads /{b++} b==n' "$out10"; }
insearch() { sblock "$1" | has -xF "$2" || { echo "MISSING in search report $1: '$2'"; sblock "$1"; fail=1; }; }
[ $((reads1 - reads0)) -lt 90000 ] || { echo "MISSING: Escape stops the search (it read $((reads1 - reads0)) names)"; fail=1; }
insearch 2 "search escapes 0"
insearch 2 "search text "
insearch 2 "search current 1"
insearch 3 "search escapes 1"
insearch 3 "search text -"

# Columns fitted to the width (--autofit): twenty records appended bring the vertical bar and the
# columns end where it starts; deleted again, the bar goes and the columns reach the window's edge.
# No horizontal bar shows at any time.
out11=$X11DEMO_WORK/autofit.log
demo_start "^Data grid fit$" "$build"/dbgriddemo --autofit --shot "$build"/dbgriddemo-shot.png
to_corner
freport() { after "^fit end" key "$@" F8; }
freport
freport F3
shot autofit-rows
freport F2
finish "$out11"
fblock() { awk -v n="$1" '/^fit records /{b++} b==n' "$out11"; }
for n in 1 2 3; do
  bar=off; [ $n = 2 ] && bar=on
  fblock $n | has -xF "fit vbar $bar" || { echo "MISSING in fit report $n: vbar $bar"; fail=1; }
  fblock $n | has -xF "fit hbar off" || { echo "MISSING in fit report $n: no horizontal bar"; fail=1; }
  right=$(fblock $n | sed -n "s/^fit right //p") edge=$(fblock $n | sed -n "s/^fit edge //p")
  [ -n "$right" ] && [ "$right" = "$edge" ] || { echo "MISSING in fit report $n: columns end at $right, the edge is $edge"; fail=1; }
done

[ $fail = 0 ] && echo "dbgriddemo: all checks passed"
exit $fail

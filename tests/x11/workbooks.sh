#!/usr/bin/env bash
# Workbooks as a Linux desktop meets them (Общий табель ЗП → Excel). With a spreadsheet program
# registered as the desktop's default for .xlsx (a desktop entry "Таблицы" in the case's own XDG
# folders), the workbook is written into the documents folder under the window's title and today's
# date, handed to that program, and the message says where it is and what it was handed to; a
# program that fails to start is said to have failed. With no
# program registered, the save-as question comes first: the workbook goes only where the user
# says, and a cancel writes nothing. No copy is left in the temporary folder either way.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
command -v xdg-mime >/dev/null && command -v xdg-open >/dev/null || { echo "xdg-utils are not installed: skipped"; exit 77; }
command -v xclip >/dev/null || { echo "xclip is not installed: skipped"; exit 77; }
x11_start
keep_opened_workbooks
# the case's own temporary folder, and no desktop-wide defaults of this computer
export TMPDIR="$X11_WORK/tmp" XDG_DATA_DIRS="$X11_WORK/nodata" XDG_CONFIG_DIRS="$X11_WORK/noconfig"
mkdir -p "$TMPDIR" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
docs="$HOME/Documents"
client_start
sign_in

title="Общий табель ЗП \(30\)"
EXCEL=(60 543) GRID=(0 0 790 520)
menu 1 5
win=$(wait_window "^$title\$" 60) || fail "no window $title"
modal_over "$win" "$X11_MAIN" "$title"
wait_stable_pixels "$win" "${GRID[@]}" >/dev/null || fail "the summary shows no grid"

no_temp_workbooks() {
  [ -z "$(find "$TMPDIR" -type f 2>/dev/null)" ] || fail "files were left in the temporary folder: $(ls -A "$TMPDIR")"
}

# 1. A program for workbooks is there.
[ "$(xdg-mime query default "$XLSX_TYPE")" = sdelka-test-sheets.desktop ] || fail "the test program is not the default for workbooks"
expected="$docs/Общий табель ЗП (30) $(date +%d.%m.%Y).xlsx"
click "$win" "${EXCEL[@]}"
box=$(wait_window '^Книга$' 60) || fail "nobody was told where the workbook is"
modal_over "$box" "$win" "the workbook message"
text=$(box_text)
grep -qF "$expected" <<<"$text" || fail "the message does not say where the workbook is: $text"
grep -qF "передана программе «Таблицы»" <<<"$text" || fail "the message does not say what the workbook was handed to: $text"
grep -q "Microsoft" <<<"$text" && fail "the message names a program this desktop does not have: $text"
key Return
wait_gone "$box" || fail "the workbook message stayed"
[ -s "$expected" ] || fail "the workbook is not in the documents folder"
wait_for 10 test -s "$X11_WORK/opened.xlsx" || fail "the workbook was not handed to the desktop's program"
cmp -s "$expected" "$X11_WORK/opened.xlsx" || fail "the program was given another file"
no_temp_workbooks

# 1b. The program for workbooks fails to start: the message says only what happened.
cat >"$X11_WORK/bin/broken-sheets" <<'SH'
#!/bin/sh
exit 1
SH
chmod +x "$X11_WORK/bin/broken-sheets"
sed -i "s|^Exec=.*|Exec=$X11_WORK/bin/broken-sheets %f|" "$XDG_DATA_HOME/applications/sdelka-test-sheets.desktop"
rm -f "$X11_WORK/opened.xlsx"
click "$win" "${EXCEL[@]}"
box=$(wait_window '^Книга$' 60) || fail "nobody was told of the workbook the program did not open"
text=$(box_text)
grep -qF "не запустилась" <<<"$text" || fail "the message does not say the program failed: $text"
grep -qF "передана" <<<"$text" && fail "the message says the workbook was handed over: $text"
key Return
wait_gone "$box" || fail "the workbook message stayed"
sed -i "s|^Exec=.*|Exec=$X11_WORK/bin/keep-workbook %f|" "$XDG_DATA_HOME/applications/sdelka-test-sheets.desktop"

# 2. No program for workbooks: the save-as question first, nothing written before it.
rm -f "$XDG_CONFIG_HOME/mimeapps.list" "$XDG_DATA_HOME/applications/sdelka-test-sheets.desktop" "$X11_WORK/opened.xlsx"
[ -z "$(xdg-mime query default "$XLSX_TYPE")" ] || fail "a program for workbooks is still registered"
docs_before=$(ls -A "$docs")
click "$win" "${EXCEL[@]}"
dlg=$(wait_window '^Книгу нечем открыть. Сохранить книгу как$' 60) || fail "no save-as question when nothing can open the workbook"
[ -z "$(windows '^Книга$')" ] || fail "a message came before the save-as question"
[ "$(ls -A "$docs")" = "$docs_before" ] || fail "a workbook was written before the user said where"
answer_file_dialog "$X11_WORK/saved.xlsx" '^Книгу нечем открыть. Сохранить книгу как$'
box=$(wait_window '^Книга$' 30) || fail "nobody was told where the workbook was saved"
text=$(box_text)
grep -qF "Книга сохранена в файл:" <<<"$text" && grep -qF "$X11_WORK/saved.xlsx" <<<"$text" \
  || fail "the message does not say where the workbook was saved: $text"
key Return
wait_gone "$box" || fail "the message stayed"
[ -s "$X11_WORK/saved.xlsx" ] || fail "the workbook was not saved where the user said"
"$(command -v /usr/bin/python3 || command -v python3)" -c 'import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])' "$X11_WORK/saved.xlsx" \
  || fail "the saved file is no workbook"
[ "$(ls -A "$docs")" = "$docs_before" ] || fail "a copy of the saved workbook was left in the documents folder"
[ ! -e "$X11_WORK/opened.xlsx" ] || fail "something opened the workbook"
no_temp_workbooks

# 3. The save-as question cancelled: nothing is written anywhere, nothing more is said.
click "$win" "${EXCEL[@]}"
dlg=$(wait_window '^Книгу нечем открыть. Сохранить книгу как$' 60) || fail "no save-as question"
focus "$dlg"
key Escape
wait_gone "$dlg" || fail "the save-as question did not close with Escape"
sleep 1
[ -z "$(windows '^Книга$')" ] || fail "a cancelled save said something"
[ "$(ls -A "$docs")" = "$docs_before" ] || fail "a cancelled save wrote into the documents folder"
no_temp_workbooks

key Escape
wait_gone "$win" || fail "the summary did not close with Escape"
echo "workbooks: passed"

#!/usr/bin/env bash
# Отчеты → Сводные отчеты → "Excel (0 из 0)": the period's output goes into a workbook handed to the
# desktop's spreadsheet program, a header row and one row per output line, the button counting
# them; with "Заготовки" chosen the next workbook holds only the blanks' rows of the first.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
keep_opened_workbooks
client_start
sign_in

EXCEL=(150 318) BLANKS=(60 78) QUIT=362
menu 2 0
dlg=$(wait_window '^Отчеты \(8\)$') || fail "no reports dialog"
wait_active "$dlg" || fail "the reports dialog does not have the activation"

# The workbook's rows as "kind" lines (the third column), after the header.
export_rows() {
  rm -f "$X11_WORK/opened.xlsx"
  click "$dlg" "${EXCEL[@]}"
  local box
  box=$(wait_window '^Книга$' 60) || fail "nobody was told where the workbook is"
  modal_over "$box" "$dlg" "the workbook message"
  key Return
  wait_gone "$box" || fail "the workbook message stayed"
  wait_for 10 test -s "$X11_WORK/opened.xlsx" || fail "no workbook was handed to the desktop"
  wait_active "$dlg" || fail "the reports dialog did not get the activation back after Excel"
  "$(command -v /usr/bin/python3 || command -v python3)" - "$X11_WORK/opened.xlsx" >"$X11_WORK/$1.txt" <<'PY' || fail "the workbook cannot be read"
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = [[c.value for c in r] for r in ws.iter_rows()]
head = [str(v) for v in rows[0][:5]]
if head != ["Наименование", "Операция", "Вид продукции", "Коробки", "Кол-во"]:
    sys.exit("header " + repr(head))
for r in rows[1:]:
    print("|".join("" if v is None else str(v) for v in r[:5]))
PY
}

export_rows all
total=$(wc -l <"$X11_WORK/all.txt")
[ "$total" -gt 0 ] || fail "the period's workbook has no rows"
grep -q '|Заготовки|' "$X11_WORK/all.txt" && grep -q '|Готовая продукция|' "$X11_WORK/all.txt" ||
  fail "the demo period has not both kinds of output"

click "$dlg" "${BLANKS[@]}"
export_rows blanks
grep -v '|Заготовки|' "$X11_WORK/blanks.txt" && fail "the blanks' workbook holds other rows"
grep '|Заготовки|' "$X11_WORK/all.txt" | sort >"$X11_WORK/expected.txt"
sort "$X11_WORK/blanks.txt" | cmp -s - "$X11_WORK/expected.txt" || fail "the blanks' workbook is not the blanks' rows of the period"

click "$dlg" 150 $QUIT
wait_gone "$dlg" || fail "the reports dialog did not close"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "period_excel: passed"

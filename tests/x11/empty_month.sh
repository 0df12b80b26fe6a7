#!/usr/bin/env bash
# A month with no records: each period report still opens its preview (its layout prints when
# empty) and closes with Escape; the monthly timesheet and the timesheet by shifts rebuild the
# empty month without a message and write nothing; the latter's Печать previews the month, named;
# the monthly timesheet's Excel hands the desktop a workbook with the month's name; the wage
# summary opens and closes. No other window shows at any point.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
keep_opened_workbooks
# The year boxes offer the years that have timesheet rows: one row of another month keeps this year
# there.
month=$((10#$(date +%m)))
sql "delete from accounts_dep.smena; delete from accounts_dep.fatigue;
     delete from accounts_dep.h_dizuv where ctid <> (select min(ctid) from accounts_dep.h_dizuv);
     update accounts_dep.h_dizuv set month = $((month % 12 + 1)), year = extract(year from current_date)" >/dev/null
client_start
sign_in

# the reports dialog's buttons, top to bottom, as in reports.sh
WORKERS=182 PRODUCTS=214 WORKERS_DETAIL=246 PRODUCTS_DETAIL=278 QUIT=362
menu 2 0
dlg=$(wait_window '^Отчеты \(8\)$') || fail "no reports dialog"
wait_active "$dlg" || fail "the reports dialog does not have the activation"
for button in $WORKERS $PRODUCTS $WORKERS_DETAIL $PRODUCTS_DETAIL; do
  click "$dlg" 150 "$button"
  prev=$(wait_window '^Report Preview' 60) || fail "the empty report at $button opened no preview"
  modal_over "$prev" "$dlg" "the report preview"
  wait_stable_pixels "$prev" "${PAGE[@]}" >/dev/null || fail "the empty report's page does not settle"
  only_windows "Табель" "Отчеты (8)" "$(title "$prev")"
  preview_close "$prev" "$dlg" escape
  only_windows "Табель" "Отчеты (8)"
done
click "$dlg" 150 $QUIT
wait_gone "$dlg" || fail "the reports dialog did not close"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"

# Places as in timesheet_buttons.sh: the grid, Excel, Обновить, Перестроить.
MONTHLY=(0 0 1130 490 60 543 168 543 269 543)
BY_SHIFTS=(4 24 950 470 64 517 363 559 174 517)
rebuild_empty() {
  local title=$1 REBUILD=("$2" "$3") win; shift 3
  menu 1 "$@"
  win=$(wait_window "^$title\$" 60) || fail "no window $title"
  modal_over "$win" "$X11_MAIN" "$title"
  click "$win" "${REBUILD[@]}"
  wait_for 30 sh -c "! xdotool search --onlyvisible --name '^Перестроение' | grep -q ." || fail "$title: the rebuild did not end"
  if box=$(wait_window '^Ошибка$' 2); then focus "$box"; fail "$title: the rebuild of an empty month says: $(box_text)"; fi
  wait_active "$win" || fail "$title: the window did not get the activation back after the rebuild"
  only_windows "Табель" "$(title "$win")"
  [ "$(sql "select count(*) from accounts_dep.h_dizuv where month = $month")" = 0 ] || fail "$title: the rebuild of an empty month wrote rows"
  TS_WIN=$win
}

rebuild_empty "Табель сделка \(27\)" "${MONTHLY[8]}" "${MONTHLY[9]}" 0
win=$TS_WIN
click "$win" "${MONTHLY[4]}" "${MONTHLY[5]}"
box=$(wait_window '^Книга$' 60) || fail "the empty month's Excel told nobody where the workbook is"
modal_over "$box" "$win" "the workbook message"
key Return
wait_gone "$box" || fail "the workbook message stayed"
wait_for 10 test -s "$X11_WORK/opened.xlsx" || fail "no workbook of the empty month was handed to the desktop"
"$(command -v /usr/bin/python3 || command -v python3)" - "$X11_WORK/opened.xlsx" "$month" <<'PY' || fail "the empty month's workbook does not name the month"
import sys, openpyxl
months = ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь",
          "Ноябрь", "Декабрь"]
book = openpyxl.load_workbook(sys.argv[1])
texts = [str(c.value) for ws in book.worksheets for row in ws.iter_rows() for c in row if c.value is not None]
sys.exit(0 if any(months[int(sys.argv[2]) - 1] in t for t in texts) else 1)
PY
wait_active "$win" || fail "the timesheet did not get the activation back after Excel"
key Escape
wait_gone "$win" 30 || fail "the monthly timesheet did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"

rebuild_empty "Табель по времени" "${BY_SHIFTS[8]}" "${BY_SHIFTS[9]}" 1
win=$TS_WIN
# its Печать (as in shift_print.sh) previews the empty month, named
click "$win" 53 559
prev=$(wait_window '^Report Preview' 60) || fail "the empty month's hours report opened no preview"
modal_over "$prev" "$win" "the report preview"
wait_stable_pixels "$prev" "${PAGE[@]}" >/dev/null || fail "the empty month's page does not settle"
names=(Январь Февраль Март Апрель Май Июнь Июль Август Сентябрь Октябрь Ноябрь Декабрь)
preview_save_pdf "$prev" "$X11_WORK/empty.pdf" "${names[$((month - 1))]}"
preview_close "$prev" "$win" escape
only_windows "Табель" "Табель по времени"
key Escape
wait_gone "$win" 30 || fail "the timesheet by shifts did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"

menu 1 5
win=$(wait_window '^Общий табель ЗП \(30\)$' 60) || fail "no wage summary"
modal_over "$win" "$X11_MAIN" "the wage summary"
only_windows "Табель" "Общий табель ЗП (30)"
key Escape
wait_gone "$win" 30 || fail "the wage summary did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "empty_month: passed"

#!/usr/bin/env bash
# The storekeeper's word: no record is added, changed, copied or deleted, neither by the greyed
# buttons nor by the popup of "Добавить", the grid's keys (Insert, Delete, Ctrl+Delete, Enter) or
# the menu "Справочники", which opens no list; the acceptance toggle by double-click is his and is
# written. In the reports dialog only "Детальный отчет по продукции" opens a preview.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
# today's first shift gets the records of the last day that has some (the demo data leave days off
# empty)
today_shift_filled
records() { sql "select count(*) || '|' || sum(kol_vo) || '|' || sum(w_id) from accounts_dep.smena"; }
marks() { sql "select string_agg(coalesce(ok, '-'), ',' order by id) from accounts_dep.smena"; }
before=$(records)
marked=$(marks)
client_start
sign_in tovik

ADD=(63 582) EDIT=(181 582) DEL=(299 582) ROW1=86
visible() { xdotool search --onlyvisible --class '^sdelka$' 2>/dev/null | wc -l; }
nothing_opened() {
  sleep 1   # what a key or a click would open, it opens at once: the client then has more windows
  [ "$(visible)" = 1 ] || fail "$1 opened a window: $(client_windows | tr '\n' ' ')"
  [ "$(records)" = "$before" ] || fail "$1 wrote"
}

click "$X11_MAIN" 300 $ROW1
click "$X11_MAIN" "${ADD[@]}";  nothing_opened "Добавить"
click "$X11_MAIN" "${EDIT[@]}"; nothing_opened "Изменить"
click "$X11_MAIN" "${DEL[@]}";  nothing_opened "Удалить"
xdotool mousemove --window "$X11_MAIN" "${ADD[@]}" sleep 0.1 click 3
sleep 0.5
key Down Return Escape
nothing_opened "the popup of Добавить"
click "$X11_MAIN" 300 $ROW1
key Insert;      nothing_opened "Insert in the grid"
key Delete;      nothing_opened "Delete in the grid"
key ctrl+Delete; nothing_opened "Ctrl+Delete in the grid"
key Return;      nothing_opened "Enter in the grid"
click "$X11_MAIN" 35 8     # the menu Справочники, greyed: no list of it drops down
nothing_opened "the menu Справочники"

# the acceptance toggle
xdotool mousemove --window "$X11_MAIN" 300 $ROW1 sleep 0.1 click --repeat 2 --delay 80 1
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select string_agg(coalesce(ok, '-'), ',' order by id) from accounts_dep.smena\")\" != '$marked' ]" \
  || fail "the storekeeper's double-click did not toggle the acceptance"
[ "$(records)" = "$before" ] || fail "the toggle wrote more than the mark"
only_windows "Табель"

# the reports dialog's buttons, top to bottom, as in reports.sh, and its Excel; the dialog opened
# from the menu bar by the mouse
focus "$X11_MAIN"
click_dropdown "$X11_MAIN" 150 8 || fail "the menu Отчеты did not drop down"
key Down Return
dlg=$(wait_window '^Отчеты \(8\)$') || fail "no reports dialog"
wait_active "$dlg" || fail "the reports dialog does not have the activation"
for button in 182 214 246 318; do
  click "$dlg" 150 $button
  sleep 1   # a report or a workbook shows a window at once
  only_windows "Табель" "Отчеты (8)"
done
click "$dlg" 150 278
prev=$(wait_window '^Report Preview' 60) || fail "the storekeeper's detailed products report opened no preview"
modal_over "$prev" "$dlg" "the report preview"
wait_stable_pixels "$prev" "${PAGE[@]}" >/dev/null || fail "the report's page does not settle"
preview_close "$prev" "$dlg" escape
key Escape
wait_gone "$dlg" || fail "the reports dialog did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
[ "$(records)" = "$before" ] || fail "the reports wrote"
only_windows "Табель"
echo "storekeeper: passed"

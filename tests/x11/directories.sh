#!/usr/bin/env bash
# Справочники: each directory opens modal over the main window, its list narrows to what is typed
# into its search line (the operations' list has none: it moves with the keys), and it closes with
# Escape, giving the activation back.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

SEARCH=(200 357)       # the search line under the list
LIST=(8 8 540 320)     # the list
check_directory() {
  local item=$1 title=$2 word=$3 win before
  menu 0 "$item"
  win=$(wait_window "^$title\$") || fail "no window $title"
  modal_over "$win" "$X11_MAIN" "$title"
  before=$(wait_stable_pixels "$win" "${LIST[@]}") || fail "$title shows no list"
  if [ -n "$word" ]; then
    click "$win" "${SEARCH[@]}"
    paste_text "$word"
    wait_pixels_change "$win" "$before" "${LIST[@]}" >/dev/null || fail "the search for $word did not narrow $title"
  else
    key Down    # a list with no search line: the keys move through it
    wait_pixels_change "$win" "$before" "${LIST[@]}" >/dev/null || fail "$title takes no keys"
  fi
  key Escape
  wait_gone "$win" || fail "$title did not close with Escape"
  wait_active "$X11_MAIN" || fail "the main window did not get the activation back from $title"
  only_windows "Табель"
}

check_directory 0 "Список рабочих" "Пет"
check_directory 1 "Изделия \(3\)" "ШМ"
check_directory 2 "Цены \(4\)" "СТ-1"
check_directory 3 "Виды операций \(8\)" ""
check_directory 4 "Номенклатура \(26\)" "Тел"

# A product with many production records: its delete runs in the small "Подождите" window over the
# directory, whose "Отмена" rolls the whole delete back and says so; the product and its records
# stay. The server is made slow at the timesheet's writes, so that the delete still runs when
# "Отмена" is pressed.
sql "create function x11_slow_cells() returns trigger language plpgsql as \$\$ begin perform pg_sleep(0.5); return null; end \$\$;
     create trigger x11_slow_cells after update on accounts_dep.h_dizuv for each statement execute function x11_slow_cells()"
sql "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item)
       values (9901, 'ЯЯ-удаление', '', 6, 1, 10);
     insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok,
       prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
       select p.id, 9901, 1, 10, 5, 0, d::date, 1, 0, 1, d::date, 'no', 0, 0, 0, 0, 0, 0
       from accounts_dep.person p, generate_series(date '2020-01-01', date '2020-12-31', interval '1 day') d"
records=$(sql "select count(*) from accounts_dep.smena where i_id = 9901")
menu 0 1
win=$(wait_window '^Изделия \(3\)$') || fail "no products list"
before=$(wait_stable_pixels "$win" "${LIST[@]}") || fail "the products list shows nothing"
click "$win" "${SEARCH[@]}"
key ctrl+a BackSpace   # the search line keeps what was typed in it before
paste_text "ЯЯ-удал"
wait_pixels_change "$win" "$before" "${LIST[@]}" >/dev/null || fail "the search did not narrow the products"
click "$win" 359 395   # "Удалить"
box=$(wait_window '^Удаление$') || fail "no question before deleting the product"
modal_over "$box" "$win" "the question"
key Return
wait_gone "$box" || fail "the question stayed"
work=$(wait_window '^Подождите$') || fail "the long delete shows no work window"
sleep 1
click "$work" 149 56   # "Отмена"
box=$(wait_window '^Удаление$' 60) || fail "no word after the cancel"
key Return
wait_gone "$box" || fail "the word after the cancel stayed"
wait_gone "$work" || fail "the work window stayed"
[ "$(sql "select count(*) from cmn_gds_and_srv.gds_and_srv where id = 9901")" = 1 ] || fail "the cancelled delete took the product"
[ "$(sql "select count(*) from accounts_dep.smena where i_id = 9901")" = "$records" ] || fail "the cancelled delete took records"
sql "drop trigger x11_slow_cells on accounts_dep.h_dizuv; drop function x11_slow_cells()"
key Escape
wait_gone "$win" || fail "the products list did not close"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back after the delete"
sql "delete from accounts_dep.smena where i_id = 9901; delete from cmn_gds_and_srv.gds_and_srv where id = 9901"
echo "directories: passed"

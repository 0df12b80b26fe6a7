#!/usr/bin/env bash
# Справочники → Рабочие, a worker edited: a department chosen in his card is saved with his new
# name also when a first "Записать" was refused for an empty name in between; a second worker
# edited without touching the department keeps his own.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

EDIT=(217 395) SEARCH=(200 357) NAME=(265 40) DEPARTMENT=(265 72) SAVE=(265 187)
dept() { sql "select s_staffpos_hl from accounts_dep.person where id = $1"; }
open_card() {
  menu 0 0
  list=$(wait_window '^Список рабочих$') || fail "no workers list"
  click "$list" "${SEARCH[@]}"
  key ctrl+a BackSpace
  paste_text "$1"
  sleep 0.5
  click "$list" "${EDIT[@]}"
  card=$(wait_window '^Изменение данных работника$' 8) || { click "$list" "${EDIT[@]}"; card=$(wait_window '^Изменение данных работника$'); } \
    || fail "no card to edit $1"
  modal_over "$card" "$list" "the worker card"
}
close_saved() {
  wait_gone "$card" || fail "the card did not close after the save"
  wait_gone "$list" || fail "the workers list did not close after the edit"
  wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
}

was=$(dept 2)
open_card "Петров"
click_dropdown "$card" "${DEPARTMENT[@]}" || fail "the departments did not drop down"
key Down Return
sleep 0.5
click "$card" "${NAME[@]}"
key End shift+Home BackSpace
click "$card" "${SAVE[@]}"
box=$(wait_window '^Ошибка$') || fail "an empty name was not refused"
box_text | grep -qF "ФИО нужно заполнить!" || fail "the refusal does not ask for the name"
key Return
wait_gone "$box" || fail "the error box stayed"
wait_active "$card" || fail "the card did not get the activation back"
[ "$(dept 2)" = "$was" ] || fail "the refused save wrote"
click "$card" "${NAME[@]}"
paste_text "Петров А.И."
click "$card" "${SAVE[@]}"
close_saved
[ "$(sql "select fio from accounts_dep.person where id = 2")" = "Петров А.И." ] || fail "the new name was not saved"
chosen=$(dept 2)
[ -n "$chosen" ] && [ "$chosen" != "$was" ] || fail "the department chosen was not saved: [$chosen], was [$was]"
[ "$(sql "select count(*) from cmn_department.department where s_caption = '$chosen'")" = 1 ] \
  || fail "the department saved [$chosen] is none of the list's"

# another worker, his department untouched: his own stays
own=$(dept 3)
open_card "Смирнова"
click "$card" "${NAME[@]}"
key End
paste_text " "
click "$card" "${SAVE[@]}"
close_saved
[ "$(dept 3)" = "$own" ] || fail "an edit without touching the department stored [$(dept 3)], not [$own]"
only_windows "Табель"
echo "worker_department: passed"

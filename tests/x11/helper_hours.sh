#!/usr/bin/env bash
# The helper section's hours dialog: 0 hours are refused with "Значение должно быть больше 0!" and
# Escape gives the choice up, each time the workers list staying open for another choice and nothing
# listed; 5 hours list the helper. "Удалить" in the helper list asks and removes him, and a list
# left with Escape lists no one. Nothing of it reaches the records.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

day=$(date -d "yesterday" +%d.%m.%Y)
ADD=(63 582)
WORKER=(353 40) OPERATION=(353 70) QTY=(138 100) HOURS=(318 100) CARD_DATE=(282 130) SAVE=(63 275) QUIT=(323 275)
HELPER_PAY=(400 20) HELPER_ADD=(440 275) HELPER_DEL=(550 275) HELPER_HOURS=(170 50) HELPER_ROW=(450 112)
listed() { sql "select count(*) from accounts_dep.person_temp"; }
set_text() { click "$1" "$2" "$3"; key End shift+Home; type_text "$4"; }
pick() {
  local title=$1 word=$2 list
  click "$card" "$3" "$4"
  list=$(wait_window "$title") || fail "no list $title"
  paste_text "$word"
  key Return
  wait_gone "$list" || fail "the list $title stayed"
  wait_active "$card" || fail "the card did not get the activation back from $title"
}

click "$X11_MAIN" "${ADD[@]}"
card=$(wait_window '^Заведение новой позиции') || fail "no record card"
pick '^Список рабочих$' "Петров" "${WORKER[@]}"
pick '^Цены \(4\)$' "СТ-100" "${OPERATION[@]}"
set_text "$card" "${QTY[@]}" 12
click "$card" "${CARD_DATE[@]}"
type_text "${day//./}"
set_text "$card" "${HOURS[@]}" 8
records=$(sql "select count(*) from accounts_dep.smena")
click "$card" "${SAVE[@]}"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.smena')\" = $((records + 1)) ]" \
  || fail "the record was not saved"
records=$((records + 1))

click "$card" "${HELPER_PAY[@]}"
click "$card" "${HELPER_ADD[@]}"
list=$(wait_window '^Список рабочих$') || fail "no worker list for a helper"
# hours dialog answered with the keys given; the workers list stays open, nothing is listed
hours_given_up() {
  local dialog
  paste_text "Соколова"
  key Return
  dialog=$(wait_window '^Ввод данных \(132\)$') || fail "no hours dialog"
  modal_over "$dialog" "$list" "the hours dialog"
  "$@"
  wait_gone "$dialog" || fail "the hours dialog stayed"
  wait_active "$list" || fail "the workers list did not stay open with the activation"
  [ "$(listed)" = 0 ] || fail "a helper was listed without his hours"
  focus "$list"
  key ctrl+a BackSpace
}
zero_hours() {
  click "$dialog" "${HELPER_HOURS[@]}"
  type_text 0
  key Return
  local box
  box=$(wait_window '^Ошибка$') || fail "0 hours were not refused"
  box_text | grep -qF "Значение должно быть больше 0!" || fail "the refusal of 0 hours does not say so"
  key Return
  wait_gone "$box" || fail "the error box stayed"
}
hours_given_up zero_hours
hours_given_up key Escape

paste_text "Соколова"
key Return
dialog=$(wait_window '^Ввод данных \(132\)$') || fail "no hours dialog"
click "$dialog" "${HELPER_HOURS[@]}"
type_text 5
key Return
wait_gone "$list" || fail "the worker list stayed after the helper's hours"
wait_active "$card" || fail "the card did not get the activation back"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.person_temp where f_time = 5')\" = 1 ]" \
  || fail "the helper was not listed with 5 hours"

click "$card" "${HELPER_ROW[@]}"
click "$card" "${HELPER_DEL[@]}"
box=$(wait_window '^Удаление$') || fail "no question before removing the helper"
modal_over "$box" "$card" "the question"
key Return
wait_gone "$box" || fail "the question stayed"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.person_temp')\" = 0 ]" \
  || fail "the helper was not removed"

click "$card" "${HELPER_ADD[@]}"
list=$(wait_window '^Список рабочих$') || fail "no worker list for a helper"
key Escape
wait_gone "$list" || fail "the worker list did not close with Escape"
wait_active "$card" || fail "the card did not get the activation back"
[ "$(listed)" = 0 ] || fail "a list left with Escape listed a helper"
click "$card" "${QUIT[@]}"
wait_gone "$card" || fail "the card did not close"
[ "$(sql "select count(*) from accounts_dep.smena")" = "$records" ] || fail "the helpers given up wrote records"
only_windows "Табель"
echo "helper_hours: passed"

#!/usr/bin/env bash
# The record card closed by the window manager (Alt+F4) in its helper stage, a helper listed but
# not saved: the record saved stays, the helper gets no pay row and his listing is gone; the next
# "Добавить" opens the card in its entry stage again, empty, and its helper list is empty.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

day=$(date -d "yesterday" +%d.%m.%Y)
iso=$(date -d "yesterday" +%Y-%m-%d)
count() { sql "select count(*) from accounts_dep.smena where data = '$iso'"; }
before=$(count)
helpers=$(sql "select count(*) from accounts_dep.smena where o_id = 7779")

# Places as in record_card.sh.
ADD=(63 582)
WORKER=(353 40) OPERATION=(353 70) QTY=(138 100) HOURS=(318 100) CARD_DATE=(282 130) SAVE=(63 275)
HELPER_PAY=(400 20) HELPER_ADD=(440 275) HELPER_HOURS=(170 50)
set_text() { click "$1" "$2" "$3"; key End shift+Home; type_text "$4"; }
pick() {
  local title=$1 word=$2 list
  click "$card" "$3" "$4"
  list=$(wait_window "$title") || fail "no list $title"
  modal_over "$list" "$card" "the list $title"
  paste_text "$word"
  key Return
  wait_gone "$list" || fail "the list $title stayed"
  wait_active "$card" || fail "the card did not get the activation back from $title"
}

click "$X11_MAIN" "${ADD[@]}"
card=$(wait_window '^Заведение новой позиции') || fail "no record card"
pick '^Список рабочих$' "Петров" "${WORKER[@]}"
pick '^Цены \(4\)$' "СТ-100" "${OPERATION[@]}"
set_text "$card" "${QTY[@]}" 10
click "$card" "${CARD_DATE[@]}"
type_text "${day//./}"
set_text "$card" "${HOURS[@]}" 8
click "$card" "${SAVE[@]}"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from accounts_dep.smena where data = '$iso'\")\" = $((before + 1)) ]" \
  || fail "the record was not saved"

click "$card" "${HELPER_PAY[@]}"
click "$card" "${HELPER_ADD[@]}"
list=$(wait_window '^Список рабочих$') || fail "no worker list for a helper"
paste_text "Соколова"
key Return
dialog=$(wait_window '^Ввод данных \(132\)$') || fail "no hours dialog for the helper"
click "$dialog" "${HELPER_HOURS[@]}"
type_text 4
key Return
wait_gone "$list" || fail "the worker list stayed after the helper's hours"
wait_active "$card" || fail "the card did not get the activation back from the worker list"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.person_temp')\" = 1 ]" \
  || fail "the helper was not listed"

key alt+F4
wait_gone "$card" || fail "the record card did not close with Alt+F4"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.person_temp')\" = 0 ]" \
  || fail "the helper stayed listed after the card was closed"
[ "$(count)" = "$((before + 1))" ] || fail "closing the card changed the saved record's day"
[ "$(sql "select count(*) from accounts_dep.smena where o_id = 7779")" = "$helpers" ] \
  || fail "the helper listed but not saved got a pay row"
only_windows "Табель"

# the next card is a new one: its fields are empty and "Запись" is there to press
click "$X11_MAIN" "${ADD[@]}"
card=$(wait_window '^Заведение новой позиции') || fail "no record card after the closed one"
modal_over "$card" "$X11_MAIN" "the record card"
click "$card" "${SAVE[@]}"
box=$(wait_window '^Ошибка$') || fail "the new card's empty fields were not refused (is it still in the helper stage?)"
key Return
wait_gone "$box" || fail "the error box stayed"
[ "$(count)" = "$((before + 1))" ] || fail "the empty card wrote"
key Escape
wait_gone "$card" || fail "the record card did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "helper_close: passed"

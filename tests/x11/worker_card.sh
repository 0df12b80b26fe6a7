#!/usr/bin/env bash
# Справочники → Рабочие: Enter in the worker card saves it once and closes only the card. After
# "Добавить" the workers list stays open with the activation and opens no second card; after
# "Изменить" the card saves the new name once and the list closes after the edit, as it always
# does in the directory mode.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

LIST='^Список рабочих$'
ADD=(75 395) EDIT=(217 395) SEARCH=(200 357)
named() { sql "select count(*) from accounts_dep.person where fio = '$1'"; }
saved() { echo "the workers named Энтеров…: $(sql "select string_agg(fio, ', ') from accounts_dep.person where fio like 'Энтеров%'")"; }
workers() { sql "select count(*) from accounts_dep.person"; }

menu 0 0
list=$(wait_window "$LIST") || fail "no workers list"
modal_over "$list" "$X11_MAIN" "the workers list"
all=$(workers)

# Добавить, a name, Enter
click "$list" "${ADD[@]}"
card=$(wait_window '^Заведение данных нового работника$') || fail "no card for a new worker"
modal_over "$card" "$list" "the worker card"
paste_text "Энтеров Пётр"
key Return
wait_gone "$card" || fail "Enter did not close the card"
wait_for 10 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from accounts_dep.person where fio = 'Энтеров Пётр'\")\" = 1 ]" \
  || fail "Enter did not save the new worker ($(saved))"
wait_active "$list" || fail "the workers list did not get the activation back after Enter in the card"
sleep 1
[ -n "$(windows "$LIST")" ] || fail "Enter in the card closed the workers list as well"
[ -z "$(windows '^Заведение данных нового работника$')" ] || fail "Enter in the card opened a second card"
[ "$(workers)" = "$((all + 1))" ] || fail "Enter saved more than one worker"
only_windows "Табель" "Список рабочих"

# Изменить the new worker, a new name, Enter: saved once; the list then closes after the edit
click "$list" "${SEARCH[@]}"
paste_text "Энтеров"
sleep 0.5
click "$list" "${EDIT[@]}"
# a click lost on a loaded machine (the pointer moved onto the button as the list was busy
# with the search) is given again, as a user would; a card that came is modal, so a second click
# cannot open another
card=$(wait_window '^Изменение данных работника$' 8) || { click "$list" "${EDIT[@]}"; card=$(wait_window '^Изменение данных работника$'); } \
  || fail "no card to edit the worker"
modal_over "$card" "$list" "the worker card"
key End shift+Home
paste_text "Энтеров П.И."
key Return
wait_gone "$card" || fail "Enter did not close the edited card"
wait_for 10 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from accounts_dep.person where fio = 'Энтеров П.И.'\")\" = 1 ]" \
  || fail "Enter did not save the edited worker ($(saved))"
[ "$(named 'Энтеров Пётр')" = 0 ] || fail "the old name stayed"
[ "$(workers)" = "$((all + 1))" ] || fail "the edit added a worker"
wait_gone "$list" || fail "the workers list did not close after the edit"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "worker_card: passed"

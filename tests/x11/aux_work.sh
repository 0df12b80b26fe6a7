#!/usr/bin/env bash
# Хоз. работы: the day's list of auxiliary hours opens modal over the main window from its
# "Ср.сд./хоз. работы" button; its card picks a worker (by searching the workers' list) and a
# nomenclature group, refuses a card without hours with a message, and writes the hours entered
# for the list's date. A card left with Escape writes nothing; the list closes with Escape and with
# the window manager's close, giving the activation back each time.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

# Places in the client areas: the main window's button, the list's Добавить, the card's two "..."
# buttons, hours, Записать, and the groups list's Выбрать.
MAIN_AUX=(556 581) LIST_ADD=(63 395)
CARD_WORKER=(440 40) CARD_GROUP=(440 70) CARD_HOURS=(160 102) CARD_SAVE=(48 175)
GROUPS_PICK=(236 395)
LIST='^Хоз. работы \(25\)$' CARD='^Хоз. работы/среднесдельная \(24\)$'
today=$(date +%Y-%m-%d)
entries() { sql "select count(*) from accounts_dep.fatigue where d_date = '$today'"; }

open_list() {
  focus "$X11_MAIN"
  click "$X11_MAIN" "${MAIN_AUX[@]}"
  X11_LIST=$(wait_window "$LIST" 30) || fail "no list of auxiliary hours"
  modal_over "$X11_LIST" "$X11_MAIN" "the list of auxiliary hours"
}

open_card() {
  click "$X11_LIST" "${LIST_ADD[@]}"
  X11_CARD=$(wait_window "$CARD") || fail "no card of auxiliary hours"
  modal_over "$X11_CARD" "$X11_LIST" "the card"
}

open_list
before=$(entries)

# a card left with Escape writes nothing
open_card
key Escape
wait_gone "$X11_CARD" || fail "the card did not close with Escape"
wait_active "$X11_LIST" || fail "the list did not get the activation back from the card"
[ "$(entries)" = "$before" ] || fail "a card left with Escape wrote something"

open_card
click "$X11_CARD" "${CARD_WORKER[@]}"
picker=$(wait_window '^Список рабочих$') || fail "no workers' list to pick from"
modal_over "$picker" "$X11_CARD" "the workers' list"
paste_text "Сок"
sleep 0.5
key Return
wait_gone "$picker" || fail "Enter did not pick the worker found"
wait_active "$X11_CARD" || fail "the card did not get the activation back from the workers' list"

click "$X11_CARD" "${CARD_GROUP[@]}"
picker=$(wait_window '^Номенклатура \(26\)$') || fail "no groups' list to pick from"
modal_over "$picker" "$X11_CARD" "the groups' list"
click "$picker" "${GROUPS_PICK[@]}"
wait_gone "$picker" || fail "Выбрать did not pick the group"
wait_active "$X11_CARD" || fail "the card did not get the activation back from the groups' list"

# no hours: refused with a message, nothing written
click "$X11_CARD" "${CARD_SAVE[@]}"
box=$(wait_window '^Ошибка$') || fail "a card without hours was not refused"
modal_over "$box" "$X11_CARD" "the error box"
key Return
wait_gone "$box" || fail "the error box stayed"
wait_active "$X11_CARD" || fail "the card did not get the activation back from the error box"
[ "$(entries)" = "$before" ] || fail "a card without hours wrote something"

click "$X11_CARD" "${CARD_HOURS[@]}"
key End BackSpace BackSpace
type_text 6
click "$X11_CARD" "${CARD_SAVE[@]}"
wait_gone "$X11_CARD" || fail "the card stayed after Записать"
wait_active "$X11_LIST" || fail "the list did not get the activation back after Записать"
saved=$(sql "select p.fio, f.cnt, f.id_o from accounts_dep.fatigue f join accounts_dep.person p on p.id = f.id_p
              where f.d_date = '$today' order by f.id desc limit 1")
[ "$saved" = "Соколова Татьяна Николаевна|6|7777" ] || fail "the hours written are [$saved]"
[ "$(entries)" = $((before + 1)) ] || fail "Записать did not write one entry"

key Escape
wait_gone "$X11_LIST" || fail "the list did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back from the list"
only_windows "Табель"

# the window manager's close
open_list
key alt+F4
wait_gone "$X11_LIST" || fail "the list did not close with the window manager's close"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back after the window manager's close"
only_windows "Табель"
echo "aux_work: passed"

#!/usr/bin/env bash
# Хоз. работы: the day's list of auxiliary hours opens modal over the main window from its
# "Ср.сд./хоз. работы" button; its card picks a worker (by searching the workers' list) and a
# nomenclature group, refuses a card without hours with a message, and writes the hours entered
# for the list's date; a double click on the entry's row changes it and Удалить deletes it, the
# worker's day cell following. A card left with Escape writes nothing; the list closes with Escape and with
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

# The entry changed through a double click on its row (3 hours), then deleted with Удалить: the
# worker's day cell follows the entry each time.
id=$(sql "select max(id) from accounts_dep.fatigue where d_date = '$today'")
keys="w_id = f.id_p and i_type = f.id_o and id_nom = f.id_nom and i_night = f.i_night and
      month = extract(month from f.d_date) and year = extract(year from f.d_date)"
cell() {
  sql "select coalesce((select d$((10#$(date +%d))) from accounts_dep.h_dizuv where $keys), -1)
         from accounts_dep.fatigue f where f.id = $id"
}
[ "$(cell)" = 6 ] || fail "the day cell of the entry holds [$(cell)] hours, not 6"
# the row's place in the list (ordered by name, then id), under the titles
place=$(sql "select count(*) from accounts_dep.fatigue f join accounts_dep.person p on p.id = f.id_p,
                    accounts_dep.fatigue s join accounts_dep.person q on q.id = s.id_p
              where s.id = $id and f.d_date = '$today' and (p.fio < q.fio or (p.fio = q.fio and f.id < s.id))")
ROW=(150 $((34 + 17 * place))) LIST_DEL=(303 395)
xdotool mousemove --window "$X11_LIST" "${ROW[@]}" click --repeat 2 --delay 80 1
X11_CARD=$(wait_window "$CARD") || fail "a double click on the row opened no card"
modal_over "$X11_CARD" "$X11_LIST" "the card"
click "$X11_CARD" "${CARD_HOURS[@]}"
key End BackSpace BackSpace
type_text 3
click "$X11_CARD" "${CARD_SAVE[@]}"
wait_gone "$X11_CARD" || fail "the card stayed after Записать"
wait_active "$X11_LIST" || fail "the list did not get the activation back after the change"
[ "$(sql "select cnt from accounts_dep.fatigue where id = $id")" = 3 ] || fail "the change did not write 3 hours"
[ "$(entries)" = $((before + 1)) ] || fail "the change added or removed entries"
[ "$(cell)" = 3 ] || fail "the day cell holds [$(cell)] hours after the change, not 3"

cell_keys=$(sql "select id_p || ' ' || id_o || ' ' || id_nom from accounts_dep.fatigue where id = $id")
click "$X11_LIST" "${ROW[@]}"
click "$X11_LIST" "${LIST_DEL[@]}"
box=$(wait_window '^Удаление$') || fail "no question before deleting"
modal_over "$box" "$X11_LIST" "the question"
key Return
wait_gone "$box" || fail "the question stayed"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.fatigue where id = $id')\" = 0 ]" \
  || fail "the entry was not deleted"
[ "$(entries)" = "$before" ] || fail "deleting removed more or less than the one entry"
read -r w k g <<<"$cell_keys"
[ "$(sql "select coalesce(sum(cnt), 0) from accounts_dep.fatigue where id_p = $w and id_o = $k and id_nom = $g
            and i_night = 0 and d_date = '$today'")" = \
  "$(sql "select coalesce((select d$((10#$(date +%d))) from accounts_dep.h_dizuv where w_id = $w and i_type = $k
            and id_nom = $g and i_night = 0 and month = $((10#$(date +%m))) and year = $(date +%Y)), 0)")" ] \
  || fail "the day cell does not hold the hours left after the delete"
wait_active "$X11_LIST" || fail "the list did not get the activation back after the delete"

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

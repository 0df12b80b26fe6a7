#!/usr/bin/env bash
# A record edited so that the main list's order by name moves it (its worker changed), then paid a
# helper from the card's helper section: the helper's pay row is of that record's product, and the
# list stands on the edited record when the card closes, so that "Изменить" opens it again. Deleted,
# the record leaves the selection on the row before it (the helper's pay row), the last one now.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
today_shift_filled
today="data = current_date and smena = 1"
# The day's records as the list shows them: by name, then mark, operation kind, product kind and
# colour (a worker's records of the day are not in the order of their ids).
listed="accounts_dep.smena s join accounts_dep.person p on p.id = s.w_id join accounts_dep.izdel i on i.id = s.i_id
        join accounts_dep.oper o on o.id = s.o_id join accounts_dep.vid_oper v on v.id = o.vid"
# the first row of the list and a worker who sorts after every name of the day
first=$(sql "select s.id from $listed where $today order by p.fio, i.marka, v.vid, o.naimen, s.color, s.id limit 1")
[ -n "$first" ] || fail "no records today"
[ "$(sql "select count(*) from accounts_dep.smena s join accounts_dep.person p on p.id = s.w_id
           where $today and p.fio >= 'Фёдоров'")" = 0 ] || fail "the day has a name after Фёдоров"
client_start
sign_in

ADD=(63 582) EDIT=(181 582) DEL=(299 582) ROW1=86
WORKER=(353 40) SUM=(138 220) QUIT=(323 275) SAVE=(63 275)
HELPER_PAY=(400 20) HELPER_ADD=(440 275) HELPER_SAVE=(660 275) HELPER_HOURS=(170 50)

# The sum the card opened by "Изменить" shows (the day's records have each their own), with a
# point for the comma; the card is closed again.
edited_sum() {
  local card text
  click "$X11_MAIN" "${EDIT[@]}"
  card=$(wait_window '^Изменение данных о позиции') || fail "no record card to edit"
  click "$card" "${SUM[@]}"
  xclip -i -selection clipboard </dev/null >/dev/null 2>&1
  key ctrl+a ctrl+c
  sleep 0.3
  text=$(xclip -o -selection clipboard 2>/dev/null)
  click "$card" "${QUIT[@]}"
  wait_gone "$card" || fail "the card did not close with Выход"
  wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
  echo "${text/,/.}"
}

click "$X11_MAIN" 300 $ROW1
click "$X11_MAIN" "${EDIT[@]}"
card=$(wait_window '^Изменение данных о позиции') || fail "no record card to edit"
click "$card" "${WORKER[@]}"
list=$(wait_window '^Список рабочих$') || fail "no worker list"
paste_text "Фёд"
key Return
wait_gone "$list" || fail "the worker list stayed"
wait_active "$card" || fail "the card did not get the activation back"
click "$card" "${SAVE[@]}"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select w_id from accounts_dep.smena where id = $first')\" = 10 ]" \
  || fail "the record was not saved with its new worker"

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
wait_active "$card" || fail "the card did not get the activation back"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.person_temp')\" = 1 ]" \
  || fail "the helper was not listed"
click "$card" "${HELPER_SAVE[@]}"
wait_gone "$card" || fail "the card did not close after the helpers were saved"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
[ "$(sql "select count(*) from accounts_dep.smena h, accounts_dep.smena r
           where h.o_id = 7779 and h.w_id = 7 and h.data = current_date and r.id = $first and h.i_id = r.i_id")" = 1 ] \
  || fail "the helper's pay row is not of the edited record's product"

[ "$(sql "select count(distinct kol_vo * cena) = count(*) from accounts_dep.smena where $today and o_id <> 7779")" = t ] \
  || fail "the day's records have not each their own sum"
shown=$(edited_sum)
[ "$shown" = "$(sql "select (kol_vo * cena)::float8 from accounts_dep.smena where id = $first")" ] \
  || fail "after the card the list stands on the record of the sum $shown, not on the record edited"

# deleted, the last row of the list: the selection goes to the row before it
last_but=$(sql "select (s.kol_vo * s.cena)::float8 from $listed
                 where $today and s.id <> $first order by p.fio desc, i.marka desc, v.vid desc, o.naimen desc,
                 s.color desc, s.id desc limit 1")
click "$X11_MAIN" "${DEL[@]}"
box=$(wait_window '^Удаление$') || fail "no question before deleting"
key Return
wait_gone "$box" || fail "the question stayed"
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c 'select count(*) from accounts_dep.smena where id = $first')\" = 0 ]" \
  || fail "the record edited was not the one deleted"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
shown=$(edited_sum)
[ "$shown" = "$last_but" ] || fail "after the delete the list stands on the record of the sum $shown, not of the sum $last_but"
only_windows "Табель"
echo "record_moves: passed"

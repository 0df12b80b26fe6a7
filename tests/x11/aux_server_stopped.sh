#!/usr/bin/env bash
# The auxiliary-hours card saved while the server is stopped: Escape ends the wait with a message,
# the card stays with what was typed, and neither the hours nor the worker's day cell are written,
# also once the server runs again. The card's next "Записать" then writes the hours once and the
# day list shows them. The case resumes the server itself, also when it fails.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
# one stopper of the shared cluster at a time (as in server_stopped.sh)
exec 9>"$PGHOST/server-stop.lock"
flock 9
STOPPED=()
resume_server() {
  [ ${#STOPPED[@]} -gt 0 ] && kill -CONT "${STOPPED[@]}" 2>/dev/null
  STOPPED=()
}
trap 'resume_server; x11_stop' EXIT
client_start 9>&-
sign_in

# Places as in aux_work.sh.
MAIN_AUX=(556 581) LIST_ADD=(63 395)
CARD_WORKER=(440 40) CARD_GROUP=(440 70) CARD_HOURS=(160 102) CARD_SAVE=(48 175)
GROUPS_PICK=(236 395)
today=$(date +%Y-%m-%d)
state() { sql "select count(*) || '|' || coalesce(sum(cnt), 0) from accounts_dep.fatigue where d_date = '$today'"; }
cells() { sql "select md5(string_agg(h::text, ',' order by h::text)) from accounts_dep.h_dizuv h"; }

click "$X11_MAIN" "${MAIN_AUX[@]}"
list=$(wait_window '^Хоз. работы \(25\)$' 30) || fail "no list of auxiliary hours"
click "$list" "${LIST_ADD[@]}"
card=$(wait_window '^Хоз. работы/среднесдельная \(24\)$') || fail "no card of auxiliary hours"
click "$card" "${CARD_WORKER[@]}"
picker=$(wait_window '^Список рабочих$') || fail "no workers' list"
paste_text "Сок"
sleep 0.5
key Return
wait_gone "$picker" || fail "Enter did not pick the worker"
wait_active "$card" || fail "the card did not get the activation back"
click "$card" "${CARD_GROUP[@]}"
picker=$(wait_window '^Номенклатура \(26\)$') || fail "no groups' list"
click "$picker" "${GROUPS_PICK[@]}"
wait_gone "$picker" || fail "Выбрать did not pick the group"
wait_active "$card" || fail "the card did not get the activation back"
click "$card" "${CARD_HOURS[@]}"
key End BackSpace BackSpace
type_text 5
before=$(state) cells_before=$(cells)

datadir=$(psql -qXAt -d postgres -c "show data_directory")
postmaster=$(head -1 "$datadir/postmaster.pid")
sessions=$(sql "select string_agg(pid::text, ' ') from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()")
[ -n "$postmaster" ] && [ -n "$sessions" ] || fail "the server's processes were not found"
STOPPED=("$postmaster" $sessions)
kill -STOP "${STOPPED[@]}" || fail "the server could not be stopped"

click "$card" "${CARD_SAVE[@]}"
sleep 2
[ -z "$(windows '^Ошибка$')" ] || fail "an error box came before Escape"
key Escape
box=$(wait_window '^Ошибка$' 5) || fail "Escape did not end the wait"
focus "$box"
key Return
wait_gone "$box" 5 || fail "the error box did not close"
wait_active "$card" 5 || fail "the card did not stay with the activation after the error"
resume_server
for pid in $sessions; do
  wait_for 20 sh -c "! kill -0 $pid 2>/dev/null || [ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from pg_stat_activity where pid = $pid\")\" = 0 ]" \
    || fail "the abandoned session $pid did not end"
done
[ "$(state)" = "$before" ] || fail "the save that was given up wrote hours: $(state), was $before"
[ "$(cells)" = "$cells_before" ] || fail "the save that was given up changed the timesheet"

click "$card" "${CARD_SAVE[@]}"
wait_gone "$card" 30 || fail "the card stayed after the save once the server was back"
wait_active "$list" || fail "the list did not get the activation back"
[ "$(sql "select count(*) from accounts_dep.fatigue where d_date = '$today' and cnt = 5")" = 1 ] \
  || fail "the hours were not written once: $(state), was $before"
[ "$(cells)" != "$cells_before" ] || fail "the worker's day cell was not written"
only_windows "Табель" "Хоз. работы (25)"
key Escape
wait_gone "$list" || fail "the list did not close with Escape"
echo "aux_server_stopped: passed"

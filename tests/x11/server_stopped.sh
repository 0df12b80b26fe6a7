#!/usr/bin/env bash
# A server that stops answering does not freeze the client: with the server's processes stopped
# (the postmaster and the client's own session), "Запись" in the record card waits with the wait
# cursor, Escape ends the wait at once with a message in Russian alone, and nothing is written.
# Once the server runs again, the next "Запись" saves the record on a new session. The acceptance
# toggle given up the same way stays undone although the stopped session runs what it was sent
# before the rest of the server resumes, and nothing of the session's end reaches the terminal.
# Started while the server is stopped, the client shows a painted window at once in which Escape,
# or the window manager's close, gives up. The case resumes the server itself, also when it fails.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
# one stopper of the shared cluster at a time (the client's own tests that stop it take the same
# lock); the clients started here do not keep it
exec 9>"$PGHOST/server-stop.lock"
flock 9

STOPPED=()
resume_server() {
  [ ${#STOPPED[@]} -gt 0 ] && kill -CONT "${STOPPED[@]}" 2>/dev/null
  STOPPED=()
}
SILENT=
trap 'resume_server; [ -n "$SILENT" ] && kill "$SILENT" 2>/dev/null; x11_stop' EXIT

client_start 9>&-
sign_in

day=$(date +%d.%m.%Y)
iso=$(date +%Y-%m-%d)
count() { sql "select count(*) from accounts_dep.smena where data = '$iso' and kol_vo = 31"; }
before=$(count)

# Places (as in record_card.sh): Добавить below the main window's grid; in the card the pickers'
# buttons, the quantity, the hours, Запись.
ADD=(63 582)
WORKER=(353 40) OPERATION=(353 70) QTY=(138 100) HOURS=(318 100) SAVE=(63 275)
set_text() { click "$1" "$2" "$3"; key End shift+Home; type_text "$4"; }

click "$X11_MAIN" "${ADD[@]}"
card=$(wait_window '^Заведение новой позиции') || fail "no record card"
click "$card" "${WORKER[@]}"
list=$(wait_window '^Список рабочих$') || fail "no worker list"
wait_active "$list" || fail "the worker list does not have the activation"
paste_text "Петров"
key Return
wait_gone "$list" || fail "the worker list stayed"
wait_active "$card" || fail "the card did not get the activation back"
click "$card" "${OPERATION[@]}"
list=$(wait_window '^Цены \(4\)$') || fail "no operation list"
wait_active "$list" || fail "the operation list does not have the activation"
paste_text "СТ-100"
key Return
wait_gone "$list" || fail "the operation list stayed"
wait_active "$card" || fail "the card did not get the activation back"
set_text "$card" "${QTY[@]}" 31
set_text "$card" "${HOURS[@]}" 8

# The server's processes: the postmaster (it takes cancel requests and new sessions) and the
# sessions of the case's database.
datadir=$(psql -qXAt -d postgres -c "show data_directory")
postmaster=$(head -1 "$datadir/postmaster.pid")
sessions=$(sql "select string_agg(pid::text, ' ') from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()")
[ -n "$postmaster" ] && [ -n "$sessions" ] || fail "the server's processes were not found"
STOPPED=("$postmaster" $sessions)
kill -STOP "${STOPPED[@]}" || fail "the server could not be stopped"

click "$card" "${SAVE[@]}"
sleep 2
# waiting: no box yet, and the card is still there
[ -z "$(windows '^Ошибка$')" ] || fail "an error box came before Escape"
key Escape
box=$(wait_window '^Ошибка$' 2) || fail "Escape did not end the wait within a second or two"
focus "$box"
if command -v xclip >/dev/null; then
  text=$(box_text)
  grep -q "не выполнено" <<<"$text" || fail "the box does not say the save was not done: $text"
  grep -qiE "timeout|connection|server|socket" <<<"$text" && fail "the box shows the library's English: $text"
fi
key Return
wait_gone "$box" 5 || fail "the error box did not close"
wait_active "$card" 5 || fail "the card did not get the activation back after the error"
# no second box over the first (the build-stamp check's timer)
[ -z "$(windows '^Ошибка$')" ] || fail "a second error box"
resume_server

# nothing was written, not even once the server ran again and its stopped session woke up
for pid in $sessions; do
  wait_for 20 sh -c "! kill -0 $pid 2>/dev/null || [ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from pg_stat_activity where pid = $pid\")\" = 0 ]" \
    || fail "the abandoned session $pid did not end"
done
[ "$(count)" = "$before" ] || fail "the save that was given up wrote a record"

# the next Запись works on a new session
click "$card" "${SAVE[@]}"
wait_for 30 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select count(*) from accounts_dep.smena where data = '$iso' and kol_vo = 31\")\" = $((before + 1)) ]" \
  || fail "the next save did not write the record"
box=$(wait_window '^Ошибка$' 2) && fail "the save after the server came back said: $(title "$box")"
click "$card" 323 275   # Выход
wait_gone "$card" || fail "the card stayed"
wait_active "$X11_MAIN" 5 || true

# The acceptance toggle with the server stopped: Escape, then the stopped session runs first what
# it was sent, before the rest of the server resumes; the marks stay as they were.
oks() { sql "select string_agg(id || ':' || coalesce(ok, ''), ',' order by id) from accounts_dep.smena where data = '$iso' and smena = 1"; }
oks_before=$(oks)
[ -n "$oks_before" ] || fail "no record of today's first shift to toggle"
sessions=$(sql "select string_agg(pid::text, ' ') from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()")
[ -n "$sessions" ] || fail "the client's session was not found"
STOPPED=("$postmaster" $sessions)
kill -STOP "${STOPPED[@]}" || fail "the server could not be stopped"
xdotool mousemove --window "$X11_MAIN" 300 86 click --repeat 2 --delay 80 1   # the first row
sleep 1.5
key Escape
box=$(wait_window '^Ошибка$' 3) || fail "Escape did not end the toggle's wait"
focus "$box"
key Return
wait_gone "$box" 5 || fail "the toggle's error box did not close"
# the sessions first, each until it has ended (they cannot be asked through the stopped postmaster)
# (an ended session stays a zombie until the stopped postmaster reaps it)
kill -CONT $sessions
for pid in $sessions; do
  wait_for 20 sh -c "[ ! -e /proc/$pid ] || [ \"\$(awk '{print \$3}' /proc/$pid/stat 2>/dev/null)\" = Z ]" \
    || fail "the abandoned session $pid did not end"
done
resume_server
[ "$(oks)" = "$oks_before" ] || fail "the toggle that was given up was written: $oks_before -> $(oks)"
sleep 3  # the client's own request to end the session has met a session no longer there
grep -q "is not a PostgreSQL backend process" "$X11_WORK/client.log" && fail "the server's warning reached the terminal"

# Started while the server is stopped: a painted window at once, where Escape gives up. The
# server here takes the connection and never answers, as a stopped postmaster does; the shared
# cluster's own postmaster is not stopped for it: two starts of the client take long enough on a
# busy machine that the new sessions of the tests that run beside this case, held up behind it,
# would give up.
kill "$X11_CLIENT" 2>/dev/null; wait "$X11_CLIENT" 2>/dev/null
silent=$X11_WORK/silent-server
mkdir -p "$silent"
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(8)
while True: time.sleep(60)' "$silent/.s.PGSQL.${PGPORT:-5432}" 9>&- &
SILENT=$!
wait_for 10 test -S "$silent/.s.PGSQL.${PGPORT:-5432}" || fail "the silent server did not start"
PGHOST=$silent client_start 9>&-
waiting=$(wait_window '^Подождите$' 20) || fail "no window while the server is reached"
wait_for 5 screen_painted_at "$waiting" || { screen_painted_at "$waiting"; fail "the waiting window is not painted"; }
focus "$waiting"
key Escape
box=$(wait_window '^Ошибка!$' 5) || fail "Escape in the waiting window did not give up"
focus "$box"
key Return
wait_exit 15 || fail "the client did not end without a connection"
# The waiting window closed by the window manager (Alt+F4) gives up as Escape does, at once: it
# does not vanish while the client goes on waiting for the server behind it.
PGHOST=$silent client_start 9>&-
waiting=$(wait_window '^Подождите$' 20) || fail "no window while the server is reached, the second time"
focus "$waiting"
key alt+F4
box=$(wait_window '^Ошибка!$' 5) || fail "closing the waiting window did not give up"
focus "$box"
key Return
wait_exit 15 || fail "the client did not end without a connection, the second time"
echo "server_stopped: passed"

#!/usr/bin/env bash
# The foremen's word: the working date's calendar opens from the keyboard; a double-click on a record changes nothing, "Изменить" is greyed, and the
# item "Копия" of the popup menu of "Добавить" (a right click) opens the record card on the
# selected record in copy mode: its "Запись" is a new record, refused here as the same position
# is there already. Nothing is written.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
today_shift_filled
state() { sql "select count(*) || '|' || string_agg(coalesce(ok, '-'), ',' order by id) from accounts_dep.smena"; }
before=$(state)
client_start
sign_in brendik

# Places (below the main window's menu bar): Добавить, Изменить, the grid's first row; in the
# card: Запись, Выход.
ADD=(63 582) EDIT=(181 582) ROW1=86 SAVE=(63 275) QUIT=(323 275) DATE=(510 39)

# The working date's picker opens its calendar from the keyboard (Alt+Down); Escape closes it.
visible() { xdotool search --onlyvisible --class '^sdelka$' 2>/dev/null | wc -l; }
click "$X11_MAIN" "${DATE[@]}"
shown=$(visible)
key alt+Down
wait_for 10 sh -c "[ \$(xdotool search --onlyvisible --class '^sdelka\$' 2>/dev/null | wc -l) -gt $shown ]" ||
  fail "Alt+Down in the working date showed no calendar"
key Escape
wait_for 10 sh -c "[ \$(xdotool search --onlyvisible --class '^sdelka\$' 2>/dev/null | wc -l) -le $shown ]" ||
  fail "Escape did not close the working date's calendar"

xdotool mousemove --window "$X11_MAIN" 300 $ROW1 sleep 0.1 click --repeat 2 --delay 80 1
click "$X11_MAIN" "${EDIT[@]}"
# the popup menu of Добавить, one more window of the client's
shown=$(client_windows | wc -l)
xdotool mousemove --window "$X11_MAIN" "${ADD[@]}" sleep 0.1 click 3
wait_for 10 sh -c "[ \$(xdotool search --onlyvisible --class '^sdelka\$' 2>/dev/null | wc -l) -gt $shown ]" ||
  fail "a right click on Добавить showed no popup menu"
key Down Return
card=$(wait_window '^Изменение данных о позиции \(11\)$') || fail "Копия did not open the card on the selected record"
modal_over "$card" "$X11_MAIN" "the record card"
# the events before the card's are done: the double-click and the greyed button wrote nothing
[ "$(state)" = "$before" ] || fail "the foremen's double-click or Изменить wrote: $(state), was $before"
only_windows "Табель" "Изменение данных о позиции (11)"

click "$card" "${SAVE[@]}"
box=$(wait_window '^Ошибка$') || fail "the copy of a record on its own day was not refused"
modal_over "$box" "$card" "the error box"
box_text | grep -qF "Позиция с такими параметрами уже заведена!" || fail "the refusal is not the duplicate's"
key Return
wait_gone "$box" || fail "the error box stayed"
click "$card" "${QUIT[@]}"
wait_gone "$card" || fail "the card did not close with Выход"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
[ "$(state)" = "$before" ] || fail "something was written: $(state), was $before"
echo "foremen: passed"

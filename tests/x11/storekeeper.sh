#!/usr/bin/env bash
# The storekeeper's word: no record is added, changed, copied or deleted, neither by the greyed
# buttons nor by the popup of "Добавить", the grid's keys (Insert, Delete, Ctrl+Delete, Enter) or
# the menu "Справочники", which opens no list; the acceptance toggle by double-click is his and is
# written.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
# today's first shift gets the records of the last day that has some (the demo data leave days off
# empty)
sql "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, \"time\", vvod, ok, prize)
     select w_id, i_id, o_id, cena, kol_vo, brak, current_date, smena, color, \"time\", vvod, ok, prize
       from accounts_dep.smena
      where smena = 1 and data = (select max(data) from accounts_dep.smena where smena = 1)
        and not exists (select 1 from accounts_dep.smena where smena = 1 and data = current_date)" >/dev/null
records() { sql "select count(*) || '|' || sum(kol_vo) || '|' || sum(w_id) from accounts_dep.smena"; }
marks() { sql "select string_agg(coalesce(ok, '-'), ',' order by id) from accounts_dep.smena"; }
before=$(records)
marked=$(marks)
client_start
sign_in tovik

ADD=(63 582) EDIT=(181 582) DEL=(299 582) ROW1=86
visible() { xdotool search --onlyvisible --class '^sdelka$' 2>/dev/null | wc -l; }
nothing_opened() {
  sleep 1   # what a key or a click would open, it opens at once: the client then has more windows
  [ "$(visible)" = 1 ] || fail "$1 opened a window: $(client_windows | tr '\n' ' ')"
  [ "$(records)" = "$before" ] || fail "$1 wrote"
}

click "$X11_MAIN" 300 $ROW1
click "$X11_MAIN" "${ADD[@]}";  nothing_opened "Добавить"
click "$X11_MAIN" "${EDIT[@]}"; nothing_opened "Изменить"
click "$X11_MAIN" "${DEL[@]}";  nothing_opened "Удалить"
xdotool mousemove --window "$X11_MAIN" "${ADD[@]}" sleep 0.1 click 3
sleep 0.5
key Down Return Escape
nothing_opened "the popup of Добавить"
click "$X11_MAIN" 300 $ROW1
key Insert;      nothing_opened "Insert in the grid"
key Delete;      nothing_opened "Delete in the grid"
key ctrl+Delete; nothing_opened "Ctrl+Delete in the grid"
key Return;      nothing_opened "Enter in the grid"
menu 0 0
nothing_opened "Справочники → Рабочие"

# the acceptance toggle
xdotool mousemove --window "$X11_MAIN" 300 $ROW1 sleep 0.1 click --repeat 2 --delay 80 1
wait_for 20 sh -c "[ \"\$(psql -qXAt -d $X11_DB -c \"select string_agg(coalesce(ok, '-'), ',' order by id) from accounts_dep.smena\")\" != '$marked' ]" \
  || fail "the storekeeper's double-click did not toggle the acceptance"
[ "$(records)" = "$before" ] || fail "the toggle wrote more than the mark"
only_windows "Табель"
echo "storekeeper: passed"

#!/usr/bin/env bash
# Справочники → Операции and → Ном. группы: the operation kind card refuses an empty name and a
# name that differs from one there only in letter case, each with its message and nothing written,
# and saves a new kind once; the group card saves a new group, marked as not in use when its box is
# checked (it asks for no name). Each card gives the activation back to its list.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

NAME=(265 42)
set_text() { click "$1" "$2" "$3"; key End shift+Home BackSpace; [ -z "$4" ] || paste_text "$4"; }
refused() {
  local card=$1 message=$2 table=$3 box before
  before=$(sql "select count(*) from $table")
  click "$card" "${SAVE[@]}"
  box=$(wait_window '^Ошибка$') || fail "no refusal: \"$message\""
  modal_over "$box" "$card" "the error box"
  box_text | grep -qF "$message" || fail "the refusal does not say \"$message\""
  key Return
  wait_gone "$box" || fail "the error box stayed"
  wait_active "$card" || fail "the card did not get the activation back after the refusal"
  [ "$(sql "select count(*) from $table")" = "$before" ] || fail "a refused card wrote into $table"
}

# operation kinds: Добавить is the list's first button
kinds=$(sql "select count(*) from accounts_dep.vid_oper")
taken=$(sql "select lower(vid) from accounts_dep.vid_oper where id < 7777 order by vid limit 1")
menu 0 3
list=$(wait_window '^Виды операций \(8\)$') || fail "no operation kinds list"
click "$list" 75 395
card=$(wait_window '^Заведение нового вида операций$') || fail "no new operation kind card"
modal_over "$card" "$list" "the operation kind card"
SAVE=(269 87)
set_text "$card" "${NAME[@]}" "   "
refused "$card" "Все поля должны быть заполнены!" accounts_dep.vid_oper
set_text "$card" "${NAME[@]}" "$taken"
refused "$card" "Такая операция уже заведена!" accounts_dep.vid_oper
set_text "$card" "${NAME[@]}" "ЯЯ-сверловка"
click "$card" "${SAVE[@]}"
wait_gone "$card" || fail "the operation kind card did not close after the save"
wait_active "$list" || fail "the kinds list did not get the activation back"
[ "$(sql "select count(*) from accounts_dep.vid_oper where vid = 'ЯЯ-сверловка'")" = 1 ] || fail "the new kind was not saved once"
[ "$(sql "select count(*) from accounts_dep.vid_oper")" = $((kinds + 1)) ] || fail "the kinds' save wrote more than the one kind"
key Escape
wait_gone "$list" || fail "the kinds list did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"

# nomenclature groups: Добавить is the list's second button
menu 0 4
list=$(wait_window '^Номенклатура \(26\)$') || fail "no groups list"
click "$list" 217 395
card=$(wait_window '^Ведение групп \(29\)$') || fail "no group card"
modal_over "$card" "$list" "the group card"
SAVE=(269 109)
set_text "$card" "${NAME[@]}" "ЯЯ-группа"
click "$card" 150 70      # Не используется
click "$card" "${SAVE[@]}"
wait_gone "$card" || fail "the group card did not close after the save"
wait_active "$list" || fail "the groups list did not get the activation back"
[ "$(sql "select id_level || '|' || b_excluded from cmn_classifier.item where s_caption = 'ЯЯ-группа'")" = "2|1" ] \
  || fail "the new group was not saved as a group not in use: $(sql "select id_level, b_excluded from cmn_classifier.item where s_caption = 'ЯЯ-группа'")"
key Escape
wait_gone "$list" || fail "the groups list did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "kinds_groups: passed"

#!/usr/bin/env bash
# The planning department's word: the records are only looked at. The greyed buttons, the grid's
# double-click and keys, and the greyed working date (no calendar on Alt+Down) change nothing;
# "Ср.сд./хоз. работы" still opens the day's auxiliary hours, and the reports dialog its previews.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
today_shift_filled
state() { sql "select count(*) || '|' || string_agg(concat_ws(':', id, w_id, kol_vo, coalesce(ok, '-')), ',' order by id) from accounts_dep.smena"; }
before=$(state)
client_start
sign_in plavor

ADD=(63 582) EDIT=(181 582) DEL=(299 582) REFRESH=(417 582) MAIN_AUX=(556 581) ROW1=86 DATE=(510 39)
visible() { xdotool search --onlyvisible --class '^sdelka$' 2>/dev/null | wc -l; }
nothing_opened() {
  sleep 1   # what a key or a click would open, it opens at once: the client then has more windows
  [ "$(visible)" = 1 ] || fail "$1 opened a window: $(client_windows | tr '\n' ' ')"
  [ "$(state)" = "$before" ] || fail "$1 wrote"
}
for place in "${ADD[*]}" "${EDIT[*]}" "${DEL[*]}" "${REFRESH[*]}"; do
  click "$X11_MAIN" $place
  nothing_opened "the button at $place"
done
xdotool mousemove --window "$X11_MAIN" 300 $ROW1 sleep 0.1 click --repeat 2 --delay 80 1
nothing_opened "a double-click on the grid"
key Insert Delete ctrl+Delete
nothing_opened "the grid's keys"
click "$X11_MAIN" "${DATE[@]}"
key alt+Down
nothing_opened "Alt+Down in the working date"

click "$X11_MAIN" "${MAIN_AUX[@]}"
list=$(wait_window '^Хоз. работы \(25\)$' 30) || fail "the planning department gets no auxiliary hours"
modal_over "$list" "$X11_MAIN" "the list of auxiliary hours"
key Escape
wait_gone "$list" || fail "the list did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"

click_dropdown "$X11_MAIN" 150 8 || fail "the menu Отчеты did not drop down"
key Down Return
dlg=$(wait_window '^Отчеты \(8\)$') || fail "no reports dialog"
click "$dlg" 150 182
prev=$(wait_window '^Report Preview' 60) || fail "the planning department's workers report opened no preview"
modal_over "$prev" "$dlg" "the report preview"
wait_stable_pixels "$prev" "${PAGE[@]}" >/dev/null || fail "the report's page does not settle"
preview_close "$prev" "$dlg" escape
key Escape
wait_gone "$dlg" || fail "the reports dialog did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
[ "$(state)" = "$before" ] || fail "something was written"
only_windows "Табель"
echo "planning: passed"

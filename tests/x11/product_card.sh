#!/usr/bin/env bash
# Справочники → Изделия, with its list narrowed by the search line: the product card refuses an
# empty mark and a mark that differs from one there only in letter case, each with its message and
# nothing written; a mark with an apostrophe and a quantity typed with a comma are saved as typed;
# the product edited keeping its own mark saves once. The card left with Escape writes nothing.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

# Places: the list's search line and buttons; in the card: the mark, the quantity, the group,
# Записать.
SEARCH=(200 357) ADD=(75 395) EDIT=(217 395)
MARK=(265 42) MASSA=(188 76) GROUP=(265 110) SAVE=(269 165)
products() { sql "select count(*) from cmn_gds_and_srv.gds_and_srv"; }
set_text() { click "$1" "$2" "$3"; key End shift+Home BackSpace; [ -z "$4" ] || paste_text "$4"; }

# The card's save refused with the message given; the card stays and nothing is written.
refused() {
  local card=$1 message=$2 box before
  before=$(products)
  click "$card" "${SAVE[@]}"
  box=$(wait_window '^Ошибка$') || fail "no refusal: \"$message\""
  modal_over "$box" "$card" "the error box"
  box_text | grep -qF "$message" || fail "the refusal does not say \"$message\""
  key Return
  wait_gone "$box" || fail "the error box stayed"
  wait_active "$card" || fail "the card did not get the activation back after the refusal"
  [ "$(products)" = "$before" ] || fail "a refused card wrote a product"
}

menu 0 1
list=$(wait_window '^Изделия \(3\)$') || fail "no products list"
modal_over "$list" "$X11_MAIN" "the products list"
click "$list" "${SEARCH[@]}"
paste_text "ЯЯ"

click "$list" "${ADD[@]}"
card=$(wait_window '^Заведение нового изделия \(7\)$') || fail "no new product card"
modal_over "$card" "$list" "the product card"
set_text "$card" "${MARK[@]}" "ЯЯ'Кромка"
click "$card" "${MASSA[@]}"
type_text "1,5"
click_dropdown "$card" "${GROUP[@]}" || fail "the group list did not drop down"
key Down Return
click "$card" "${SAVE[@]}"
wait_gone "$card" || fail "the product card did not close after the save"
wait_active "$list" || fail "the list did not get the activation back after the save"
[ "$(sql "select s_caption || '|' || massa::float8 || '|' || s_description || '|' || id_msm_bs || '|' || (id_class_item is not null)
            from cmn_gds_and_srv.gds_and_srv where s_caption like 'ЯЯ%'")" = "ЯЯ'Кромка|1.5||6|true" ] \
  || fail "the product was not saved as typed: $(sql "select s_caption, massa from cmn_gds_and_srv.gds_and_srv where s_caption like 'ЯЯ%'")"

click "$list" "${ADD[@]}"
card=$(wait_window '^Заведение нового изделия \(7\)$') || fail "no second new product card"
modal_over "$card" "$list" "the product card"
set_text "$card" "${MARK[@]}" ""
click "$card" "${MASSA[@]}"
type_text "2"
refused "$card" "Все поля должны быть заполнены!"
set_text "$card" "${MARK[@]}" "яя'кромка"
refused "$card" "Такая марка изделия уже заведена!"
key Escape
wait_gone "$card" || fail "the product card did not close with Escape"
wait_active "$list" || fail "the list did not get the activation back after Escape"
[ "$(sql "select count(*) from cmn_gds_and_srv.gds_and_srv where upper(s_caption) like 'ЯЯ%'")" = 1 ] \
  || fail "the card left with Escape wrote a product"

# The list, narrowed to the new product, edits it: its own mark is kept, the quantity changes.
click "$list" "${EDIT[@]}"
card=$(wait_window '^Изменение данных изделия \(7\)$') || fail "no product card to edit"
modal_over "$card" "$list" "the product card"
[ "$(sql "select count(*) from cmn_gds_and_srv.gds_and_srv where s_caption = 'ЯЯ''Кромка'")" = 1 ] || fail "lost the product"
set_text "$card" "${MASSA[@]}" ""
type_text 3   # the quantity's key filter takes no pasting
click "$card" "${SAVE[@]}"
if box=$(wait_window '^Ошибка$' 3); then focus "$box"; fail "the edit was refused: $(box_text)"; fi
wait_gone "$card" || fail "the product card did not close after the edit"
[ "$(sql "select s_caption || '|' || massa::float8 from cmn_gds_and_srv.gds_and_srv where upper(s_caption) like 'ЯЯ%'")" = "ЯЯ'Кромка|3" ] \
  || fail "the edit keeping the product's own mark was not saved: $(sql "select s_caption, massa from cmn_gds_and_srv.gds_and_srv where upper(s_caption) like 'ЯЯ%'")"
wait_active "$list" || fail "the list did not get the activation back after the edit"
key Escape
wait_gone "$list" || fail "the products list did not close with Escape"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "product_card: passed"

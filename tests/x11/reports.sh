#!/usr/bin/env bash
# Отчеты → Сводные отчеты: each of the four period reports opens its preview modal over the
# reports dialog; the preview pages forward and back, closes with Escape or with Close, and the
# dialog takes input again. The search and save dialogs opened over the first report's preview are
# painted on the screen. The first report is also searched for a Cyrillic word, printed to the
# "PDF file" printer and saved as PDF, both read back; Up and Down scroll its page at 100%, and its
# lines show at 50% and on its thumbnail. The dialog closes with Выход.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

# Fails unless the window shown over the preview has been painted on the screen (a window that
# never is shows the black of its frame inside), waiting a little for its first paint.
painted_over_preview() {
  local w=$1 what=$2
  wait_for 10 screen_painted_at "$w" || { screen_painted_at "$w"; fail "$what is not painted"; }
}

# At 100% the page is taller than the window: Down scrolls it and Up scrolls it back. The page's
# lines (its bands' frame lines, one pixel wide) are all there at 50% and on the page's thumbnail,
# where they are scaled below a pixel. Back to the fitted page afterwards.
VIEW=(200 36 1045 945)          # the preview control's inside, where the page stands
THUMB=(4 62 184 300)            # the first thumbnail's cell
THUMBTAB=35 TABS_Y=48           # the thumbnails' tab
ZOOMPICK=111                    # the zoom pick button (its menu's first item is 50%)
preview_lines_and_arrows() {
  local prev=$1 top down up full small thumb
  click "$prev" $THUMBTAB $TABS_Y
  click "$prev" $PV_ZOOM100 $PV_Y
  # the keys go where the user last clicked: the page
  click "$prev" 720 500
  top=$(wait_stable_pixels "$prev" "${VIEW[@]}") || fail "the page at 100% does not settle"
  full=$(grab "$prev" full100)
  thumb=$(pixels "$prev" "${THUMB[@]}")
  key Down
  down=$(wait_pixels_change "$prev" "$top" "${VIEW[@]}" 5) || fail "Down did not scroll the page"
  # a scroll within page 1: the thumbnails keep their selection
  [ "$(pixels "$prev" "${THUMB[@]}")" = "$thumb" ] || fail "Down turned the page instead of scrolling it"
  key Up
  up=$(wait_pixels_change "$prev" "$down" "${VIEW[@]}" 5) || fail "Up did not scroll the page back"
  [ "$up" = "$top" ] || fail "Up did not bring back the top of the page"
  click_dropdown "$prev" $ZOOMPICK $PV_Y || fail "the zoom box did not drop its list down"
  key Down Return
  wait_pixels_change "$prev" "$top" "${VIEW[@]}" >/dev/null || fail "the zoom menu did not zoom the page"
  wait_stable_pixels "$prev" "${VIEW[@]}" >/dev/null || fail "the page at 50% does not settle"
  small=$(grab "$prev" zoom50)
  python3 "$SDELKA_SOURCE/tests/x11/pagelines.py" "$full" "${VIEW[@]}" "$small" "${VIEW[@]}" ||
    fail "lines of the page are missing at 50%"
  thumb=$(grab "$prev" thumbnail)
  python3 "$SDELKA_SOURCE/tests/x11/pagelines.py" "$full" "${VIEW[@]}" "$thumb" "${THUMB[@]}" ||
    fail "lines of the page are missing on its thumbnail"
  click "$prev" $PV_ZOOMFIT $PV_Y
  wait_stable_pixels "$prev" "${PAGE[@]}" >/dev/null || fail "the fitted page does not settle"
}

# Places in the reports dialog's client area: its buttons, top to bottom.
WORKERS=182 PRODUCTS=214 WORKERS_DETAIL=246 PRODUCTS_DETAIL=278 QUIT=362

menu 2 0
dlg=$(wait_window '^Отчеты \(8\)$') || fail "no reports dialog"
wait_active "$dlg" || fail "the reports dialog does not have the activation"

how=escape
for button in $WORKERS $PRODUCTS $WORKERS_DETAIL $PRODUCTS_DETAIL; do
  click "$dlg" 150 "$button"
  prev=$(preview_opened "$dlg") || fail "the preview of the report at $button"
  if [ "$button" = "$WORKERS" ]; then
    # the windows opened over the preview are painted: the search dialog and the file dialog
    click "$prev" $PV_FIND $PV_Y
    over=$(wait_window '^Search for Text$') || fail "no search dialog"
    painted_over_preview "$over" "the search dialog"
    click "$over" 250 98           # Cancel
    wait_gone "$over" || fail "the search dialog did not close with Cancel"
    click "$prev" $PV_SAVE $PV_Y
    over=$(wait_window '^Save report$') || fail "no save dialog"
    painted_over_preview "$over" "the save dialog"
    key Escape
    wait_gone "$over" || fail "the save dialog did not close with Escape"
    wait_active "$prev" || fail "the preview did not get the activation back"
    preview_lines_and_arrows "$prev"
    preview_search "$prev" "Итого"
    preview_print_pdf "$prev" "$X11_WORK/printed.pdf" "Отчет по рабочим" "Итого"
    preview_save_pdf "$prev" "$X11_WORK/saved.pdf" "Отчет по рабочим" "Итого"
  fi
  preview_close "$prev" "$dlg" "$how"
  [ "$how" = escape ] && how=close || how=escape
  only_windows "Табель" "Отчеты (8)"
done

click "$dlg" 150 $QUIT
wait_gone "$dlg" || fail "the reports dialog did not close"
wait_active "$X11_MAIN" || fail "the main window did not get the activation back"
only_windows "Табель"
echo "reports: passed"

#!/usr/bin/env bash
# Отчеты → Сводные отчеты: each of the four period reports opens its preview modal over the
# reports dialog; the preview pages forward and back, closes with Escape or with Close, and the
# dialog takes input again. The search and save dialogs opened over the first report's preview are
# painted on the screen. The first report is also searched for a Cyrillic word, printed to the
# "PDF file" printer and saved as PDF, both read back. The dialog closes with Выход.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start
client_start
sign_in

# Fails unless the window shown over the preview has been painted on the screen (a window that
# never is shows the black of its frame inside), waiting a little for its first paint. The screen
# itself is read where the window stands: an xwd dump of the window, or of the whole screen, has
# shown black there while the screen showed the dialog painted.
screen_painted_at() {
  local geo
  geo=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                                 /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
  python3 "$SDELKA_SOURCE/tests/x11/painted.py" --screen $geo
}
painted_over_preview() {
  local w=$1 what=$2
  wait_for 10 screen_painted_at "$w" || { screen_painted_at "$w"; fail "$what is not painted"; }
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

#!/usr/bin/env bash
# One build on one database: once a newer build has written its stamp, this client is refused by
# its next 30-second check while the main window is in use with the record card open over it,
# and it ends by itself although nobody answers the refusal's box. Started again, it is refused
# at the sign-in window and ends the same way before anyone signs in.
source "$(dirname "$0")/driver.sh"
x11_can_run || exit 77
x11_start

ADD=(63 582)  # Добавить, below the main window's menu bar

# Waits for the refusal's box and leaves it open (its text is read by the client's own tests: the
# program ends 5 seconds after showing it, too soon to read it here on a loaded machine); the
# program must then end by itself.
refused_and_ended() {
  wait_window '^Ошибка$' "$1" >/dev/null || fail "no refusal within the check's interval"
  wait_exit 60 || fail "the program did not end with the refusal's box left open"
  [ "$X11_RC" = 0 ] || fail "the program ended with $X11_RC"
}

client_start
sign_in
stamp=$(sql "select d || '.' || t from accounts_dep.ver")
[ -n "$stamp" ] || fail "the sign-in wrote no stamp"
[ "$(sql "select count(*) from accounts_dep.ver")" = 1 ] || fail "the stamp table holds more than one row"
# the record card open over the main window; meanwhile a newer build runs elsewhere
click "$X11_MAIN" "${ADD[@]}"
card=$(wait_window '^Заведение новой позиции') || fail "no record card"
sql "update accounts_dep.ver set d = 29991231, t = 0" >/dev/null
refused_and_ended 90
# the refused build wrote nothing over the newer stamp
[ "$(sql "select d || '.' || t from accounts_dep.ver")" = "29991231.0" ] || fail "the newer stamp was overwritten"

# started again, the refusal comes at the sign-in window, before any sign-in
client_start
refused_and_ended 60
[ "$(sql "select d || '.' || t from accounts_dep.ver")" = "29991231.0" ] || fail "the newer stamp was overwritten"
echo "build_stamp: passed"

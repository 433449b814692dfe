#!/usr/bin/env bash
# Window test of an online booking request: the practice books "Mit
# Bestätigung" and Karl Muster's booking waits as a request. The real
# program under Xvfb shows the calendar's entry "Terminanfragen", which
# opens the booking requests page (no longer the page of a view still to
# be built); "Bestätigen" turns the request planned and the backend holds
# one answer e-mail for release under Nachrichten › Freigabe.
# Exit 0 when all holds.
# Usage: booking_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshots are kept as <file>-calendar.png,
# <file>-requests.png and <file> (after the confirmation).
set -uo pipefail

TOLVANE="${1:?usage: booking_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: booking_window.sh <tolvane> <calendar_practice_server>}"
NAME=booking_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --booking-request
read -r _ URL KEY EMAIL _ <<<"$READY"
sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Asks the backend for the request and its held answers until the answer
# is $1 (20 s); else fails with $2.
LINE=""
expect_requests() {
  for _ in $(seq 1 100); do
    echo REQUESTS >&3
    sleep 0.2
    LINE="$(grep '^REQUESTS ' "$WORK/server.out" | tail -1)"
    [ "$LINE" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${LINE:-no answer})"
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
expect_requests "REQUESTS requested HELD 0" "the practice is not as seeded"
wait_for_view sidebar_appointment_requests 150 || fail "the calendar's side panel shows no \"Terminanfragen\""
settle_views
screenshot
keep -calendar
view_geometry sidebar_appointment_requests || fail "no geometry of the entry"
click_until_view AppointmentRequestsRoute $((VX + VW / 2)) $((VY + VH / 2)) 2
grep '"object":"AppointmentRequestsRoute"' "$WORK/views.jsonl" | grep -q 'AppointmentRequestsPage' ||
  fail "\"Terminanfragen\" opened $(grep AppointmentRequestsRoute "$WORK/views.jsonl" | tail -1)"
wait_for_view booking_request_confirm 100 || fail "the page lists no request"
wait_for_paint
screenshot
keep -requests
view_geometry booking_request_confirm || fail "no geometry of \"Bestätigen\""
click $((VX + VW / 2)) $((VY + VH / 2)) 2
expect_requests "REQUESTS planned HELD 1" "\"Bestätigen\" did not confirm the request with its answer held"
sleep 1
screenshot
keep ""
expect_running "after the confirmation"
close_and_expect_clean_exit
echo "booking_window: ok"

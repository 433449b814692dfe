#!/usr/bin/env bash
# Window test of writing to a patient: the real program under Xvfb signs in
# to the patient page's practice, opens Eva Meier's page and its tab
# "Nachrichten", whose action "Nachricht senden" opens the message dialog;
# "Vorlage" lists the practice's templates, a row fills subject and text,
# and "Nachricht senden" sends it: the backend's outbox holds the mail and
# its sent e-mails the row, which the tab then lists.
# Exit 0 when all holds.
# Usage: compose_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the filled dialog is
# kept there, the others beside it as <file>-tab.png, -dialog.png,
# -templates.png and -sent.png.
set -uo pipefail

TOLVANE="${1:?usage: compose_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: compose_window.sh <tolvane> <calendar_practice_server>}"
NAME=compose_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Asks the backend for its outbox until the answer is $1 (15 s).
OUTBOX=""
expect_outbox() {
  for _ in $(seq 1 75); do
    echo OUTBOX >&3
    sleep 0.2
    OUTBOX="$(grep '^OUTBOX ' "$WORK/server.out" | tail -1)"
    [ "$OUTBOX" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${OUTBOX:-no answer})"
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
wait_for_paint
click_until_view patientMessagesTab "${NACHRICHTEN_X:-1195}" 92 2
wait_for_paint
screenshot
keep -tab
# The outbox holds the sign-in mail already.
echo OUTBOX >&3
sleep 0.5
BEFORE="$(grep '^OUTBOX ' "$WORK/server.out" | tail -1 | cut -d' ' -f2)"
[ -n "$BEFORE" ] || fail "the backend tells nothing of its outbox"
# The page's action "Nachricht senden", bottom right.
click_then_change 1180 680 640 300 "\"Nachricht senden\" opened no dialog"
sleep 1
screenshot
keep -dialog
# "Vorlage" beside the send button: the choice of the practice's templates.
click_then_change 778 569 640 300 "\"Vorlage\" opened no choice"
sleep 1
screenshot
keep -templates
# The first row, "Geburtstagsgruß": subject and text filled for Eva.
click_then_change 473 92 640 300 "the template's row filled nothing"
sleep 1
screenshot
keep ""
click 887 569 1  # "Nachricht senden"
expect_outbox "OUTBOX $((BEFORE + 1)) SENT 1" "the message did not go out"
# The tab lists the sent message: its green "Gesendet" in the status column.
GREEN=0
for _ in $(seq 1 50); do
  screenshot
  GREEN="$(green_pixels 1090 225 170 30)"
  [ "${GREEN:-0}" -gt 1000 ] && break
  sleep 0.2
done
keep -sent
[ "${GREEN:-0}" -gt 1000 ] || fail "the tab does not list the sent message ($GREEN green pixels)"
close_and_expect_clean_exit

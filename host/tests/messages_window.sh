#!/usr/bin/env bash
# Window test of a sent message: the real program under Xvfb signs in to the
# patient page's practice, where Eva Meier has one sent e-mail (the branded
# document the backend stores), opens her page, the tab "Nachrichten" and
# the message: the dialog shows the mail drawn in the practice's colours,
# then "Text" its plain form.
# Exit 0 when all holds.
# Usage: messages_window.sh <tolvane> <calendar_practice_server> <branded mail file>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the dialog is kept there
# and that of its "Text" view beside it as <file>-text.png.
set -uo pipefail

TOLVANE="${1:?usage: messages_window.sh <tolvane> <calendar_practice_server> <mail>}"
SERVER="${2:?usage: messages_window.sh <tolvane> <calendar_practice_server> <mail>}"
MAIL="${3:?usage: messages_window.sh <tolvane> <calendar_practice_server> <mail>}"
NAME=messages_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --sent-mail "$MAIL"
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
wait_for_paint
keep -page
click_until_view patientMessagesTab "${NACHRICHTEN_X:-1195}" 92 2
wait_for_paint
keep -tab
# The message's row, the first below the table's head.
click_then_change 500 230 640 400 "a tap on the message opened nothing"
sleep 1
screenshot
keep ""
# The header of the mail in the practice's colour (#235b53).
TEAL="$(pixels_where 350 185 550 85 '$3 > 25 && $3 < 45 && $4 > 80 && $4 < 100 && $5 > 73 && $5 < 93')"
[ "${TEAL:-0}" -gt 10000 ] || fail "the dialog shows no mail header in the practice's colour ($TEAL pixels)"
# "Text": the plain form in place of the drawn mail.
# The switch sits beside the recipient, under the subject line.
click_then_change 831 172 600 230 "\"Text\" changed nothing"
sleep 1
screenshot
keep -text
TEAL="$(pixels_where 350 185 550 85 '$3 > 25 && $3 < 45 && $4 > 80 && $4 < 100 && $5 > 73 && $5 < 93')"
[ "${TEAL:-0}" -lt 100 ] || fail "\"Text\" still shows the drawn mail ($TEAL pixels of its header)"
xdotool key Escape
sleep 1
close_and_expect_clean_exit

#!/usr/bin/env bash
# Window test of an appointment's report: the real program under Xvfb signs
# in to the practice of calendar_practice_server --patient-page --no-show,
# opens Eva Meier's missed appointment and "Bericht erstellen", which opens
# the report editor (its page, not the page of a view still to be built).
# A typed report survives leaving the editor with Escape: opened again, the
# editor shows it as a restored draft. "Speichern" closes the editor and the
# backend then holds the report on the appointment, whose status stays
# "didNotShowUp" (only a planned appointment is completed by its report).
# Exit 0 when all holds.
# Usage: report_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the restored draft's screenshot is kept
# there, the editor after typing as <file>-typed.png and the appointment
# after saving as <file>-saved.png.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: report_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: report_window.sh <tolvane> <calendar_practice_server>}"
NAME=report_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --no-show
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
report_pages() { grep -c '"class":"tolvane::examinations::ReportEditorPage"' "$WORK/views.jsonl" 2>/dev/null; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
click_until_view "tab_Rezepte / Termine" 740 92 2
click_segment_until_chosen 190 167 190 152  # "Termine"
click_until_view AppointmentDetailRoute 320 336 3
settle_views
expect_running "the appointment page"

# "Bericht erstellen" in the page's bar opens the editor with the focus in
# its field.
click 976 679 3
settle_views
[ "$(report_pages)" -ge 1 ] || fail "\"Bericht erstellen\" opened no report editor"
xdotool type --delay 30 "Mobilisation LWS, gut vertragen"
sleep 1
screenshot
keep "-typed"
# Escape leaves the editor within the draft's delay: the draft is kept.
xdotool key Escape
sleep 2
OPENED="$(report_pages)"
click 976 679 3
settle_views
[ "$(report_pages)" -gt "$OPENED" ] || fail "the editor did not open again"
screenshot
keep ""
expect_running "the restored draft"

click 1179 679 3  # "Speichern"
STORED=""
for _ in $(seq 1 50); do
  echo REPORTS >&3
  sleep 0.2
  STORED="$(grep '^REPORTS ' "$WORK/server.out" | tail -1)"
  [ "$STORED" = "REPORTS 1 didNotShowUp" ] && break
done
screenshot
keep "-saved"
[ "$STORED" = "REPORTS 1 didNotShowUp" ] ||
  fail "the backend does not hold the report on the missed appointment (${STORED:-no answer})"
expect_running "saving the report"
echo "report_window: ok ($STORED)"

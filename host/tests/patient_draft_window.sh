#!/usr/bin/env bash
# Crash test of the patient form in the real window: the real program under
# Xvfb signs in to the practice of the patient page's window test, opens Eva
# Meier's page, "Bearbeiten", types a new phone number, and is killed with
# SIGKILL before anything is saved. Started again, Eva's page takes the
# typed number back in edit mode and says so ("Ungespeicherte Änderungen
# wurden wiederhergestellt."); "Speichern" then stores it, and a start after
# that takes nothing back.
# Exit 0 when all holds.
# Usage: patient_draft_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the page after the restart is kept there.
# Clicks go to fixed places of the 1280 × 720 window (those of
# patient_window.sh).
set -uo pipefail

TOLVANE="${1:?usage: patient_draft_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: patient_draft_window.sh <tolvane> <calendar_practice_server>}"
NAME=patient_draft_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

# The program started again on the same data folders, signed in as it was;
# its view log starts afresh, so that the waits see this start's views.
restart() {
  mv "$WORK/views.jsonl" "$WORK/views-$1.jsonl"
  TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for_window
  xdotool windowsize --sync "$WID" 1280 720 || fail "the window could not be resized"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  wait_for_view MainScaffold 600 || fail "the main scaffold is not the screen after the $1"
  settle_views
}
open_eva() {
  click_until_view PatientsRoute 47 111 2
  click_until_view PatientDetailRoute 224 316 3
  wait_for_view patientMasterDataTab 50 || fail "Eva Meier's page shows no master data ($1)"
  wait_for_paint
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
expect_patients "PATIENTS 1:1:seeded,2:1:seeded,3:1:seeded APPOINTMENTS 3" "the practice is not as seeded"

# ---- A new phone number typed on Eva's page, then SIGKILL.
open_eva "the sign-in"
click 1180 680 2.5  # "Bearbeiten"
click 600 351 0.5   # "Telefonnummer"
xdotool key ctrl+a
xdotool type --delay 30 0301112244
sleep 1
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
expect_patients "PATIENTS 1:1:seeded,2:1:seeded,3:1:seeded APPOINTMENTS 3" "the killed program stored the number"

# ---- Started again: the page takes the number back and says so.
restart "kill"
open_eva "the restart"
expect_logged "PatientForm: unsaved edits taken back" "the page did not take the typed number back"
expect_logged "Ungespeicherte Änderungen wurden wiederhergestellt." "no toast told the number was taken back"
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
click 1185 680 2  # "Speichern": the page is in edit mode
expect_logged "Patient erfolgreich aktualisiert: " "the number taken back was not saved"
expect_patients "PATIENTS 1:1:changed,2:1:seeded,3:1:seeded APPOINTMENTS 3" "the number taken back is not on the backend"

# ---- Saved: a start after that takes nothing back.
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
restart "save"
open_eva "the start after the save"
sleep 2
grep -qF "PatientForm: unsaved edits taken back" "$WORK/app.log" && fail "a saved number was taken back again"
echo "patient_draft_window: ok ($STORED)"

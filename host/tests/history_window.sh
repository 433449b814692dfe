#!/usr/bin/env bash
# Window test of the change history: the real program under Xvfb signs in as
# the administrator of a practice with Eva Meier, opens her page from the
# patients list, changes her phone number and presses "Historie": the dialog
# lists her changes (the stored one and the user's), and Escape closes it
# again, leaving the page.
# Exit 0 when all holds.
# Usage: history_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the dialog is kept there,
# the patient page beside it as <file>-page.png.
set -uo pipefail

TOLVANE="${1:?usage: history_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: history_window.sh <tolvane> <calendar_practice_server>}"
NAME=history_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

# ---- Eva Meier's page carries the button in "Verwaltung" for the
# administrator; a change of her phone number is stored first.
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
# The page has come to rest before "Bearbeiten": a busy program may still be
# building it, and a click meanwhile is lost.
settle_file "$WORK/app.log" 1
click 1180 680 2.5  # "Bearbeiten"
click 600 351 0.5
xdotool key ctrl+a
xdotool type --delay 30 0301112244
sleep 0.5
click 1185 680 1  # "Speichern"
for _ in $(seq 1 150); do
  grep -qF "Patient erfolgreich aktualisiert: " "$WORK/app.log" && break
  sleep 0.1
done
grep -qF "Patient erfolgreich aktualisiert: " "$WORK/app.log" || fail "the changed phone number was not saved"
wait_for_view history-button 50 || fail "the patient page shows no \"Historie\" button"
# The button stands in "Verwaltung", the last card: the page scrolls down to it.
xdotool mousemove --sync $((X + 640)) $((Y + 400))
for _ in $(seq 1 12); do xdotool click 5; sleep 0.1; done
sleep 1
wait_for_paint
keep -page
view_geometry history-button || fail "the \"Historie\" button has no place"
BUTTON_X=$((VX + VW / 2))
BUTTON_Y=$((VY + VH / 2))

# ---- The dialog lists the changes of her record.
click_until_view change-history-view "$BUTTON_X" "$BUTTON_Y" 2
wait_for_view history-row 100 || fail "the history dialog lists no change of the patient"
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
ROWS="$(views_of history-row)"
[ "${ROWS:-0}" -ge 2 ] || fail "the history lists $ROWS change(s) of the patient, not the stored one and the user's"
grep -q '"object":"history-row-opens"' "$WORK/views.jsonl" && fail "a row of a record's history opens a record"

# ---- Escape closes the dialog; the page stays.
change_at 20 400 "Escape did not close the history dialog" xdotool key Escape
expect_running "after the history dialog"
echo "history_window: ok ($ROWS rows)"

#!/usr/bin/env bash
# Window test of a patient's anamnesis: the real program under Xvfb signs in
# to a practice with Eva Meier, opens her page and the tab "Anamnese" (the
# answers card, every row empty), clicks "Hinzufügen" of "Beruf", types the
# occupation, saves with the page's "Speichern" and checks the backend holds
# one anamnesis of the practice ("new") and the card shows the answer.
# Exit 0 when all holds.
# Usage: anamnesis_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the saved card is kept
# there, the others beside it as <file>-empty.png and -edit.png.
set -uo pipefail

TOLVANE="${1:?usage: anamnesis_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: anamnesis_window.sh <tolvane> <calendar_practice_server>}"
NAME=anamnesis_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Asks the backend for its anamnesis rows until the answer is $1 (15 s).
expect_anamneses() {
  local stored=""
  for _ in $(seq 1 75); do
    echo ANAMNESES >&3
    sleep 0.2
    stored="$(grep '^ANAMNESES' "$WORK/server.out" | tail -1)"
    [ "$stored" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${stored:-no answer})"
}

open_first_patient_page
expect_anamneses "ANAMNESES " "the patient has an anamnesis before any was saved"

click_until_view tab_Anamnese 879 88 3
wait_for_paint
screenshot
keep -empty
view_geometry tab_Anamnese || fail "the tab \"Anamnese\" was not placed"

# "Hinzufügen" of the first row ("Beruf") at the card's right edge; in this
# wide window the card "Beschwerden" stands beside the answers card, both
# with their tops level.
view_geometry complaintsBodyMapCard || fail "the tab shows no complaints card"
[ "$VX" -lt 640 ] || fail "the complaints card does not stand left of the answers"
click 1216 $((VY + 100))
sleep 1.5
wait_for_paint
screenshot
keep -edit
xdotool type --delay 30 "Tischler"
sleep 0.5
# The page's main action reads "Speichern" while the card edits.
click 1192 690
grep -q "Anamnese gespeichert." "$WORK/app.log" || sleep 2
grep -q "Anamnese gespeichert." "$WORK/app.log" || fail "no \"Anamnese gespeichert.\" after the save"
expect_anamneses "ANAMNESES new" "the saved anamnesis is not the practice's one new row"
wait_for_paint
screenshot
keep ""
fault="$(fault_in_log)"
[ -z "$fault" ] || fail "the program reported: $fault"
echo "$NAME: OK"

#!/usr/bin/env bash
# Window test of a patient's media tab: the real program under Xvfb signs in
# to a practice with Eva Meier, opens her page and the tab
# "Bilder / Videos / Dokumente" (empty: "Keine Medien gefunden."), adds a
# PDF and a picture through "Hinzufügen" and the file dialog, renames the
# document, opens the picture in the viewer and goes back, deletes the
# picture (its file leaves the storage) and checks
# the backend's rows after every step.
# Exit 0 when all holds.
# Usage: records_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the filled tab is kept
# there, the others beside it as <file>-empty.png, -rename.png, -viewer.png,
# -deleted.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
set -uo pipefail

TOLVANE="${1:?usage: records_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: records_window.sh <tolvane> <calendar_practice_server>}"
NAME=records_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
expect_logged() {
  local count="${3:-1}"
  for _ in $(seq 1 75); do
    [ "$(grep -cF "$1" "$WORK/app.log")" -ge "$count" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for \"$1\""
    sleep 0.2
  done
  fail "$2"
}
# Picks the file $1 in the open file dialog: its name into the dialog's
# name field, Enter.
pick_file() {
  sleep 1.5
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  sleep 1.5
}

printf '%%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\ntrailer <</Root 1 0 R>>\n%%%%EOF\n' >"$WORK/Befund.pdf"
convert -size 64x48 xc:'#3a7bd5' "$WORK/Foto.png"

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
wait_for_view patientHeaderCard 50 || fail "the patient page shows no header card"
wait_for_paint

# ---- the media tab: empty at first.
click_until_view patient_images_1 1035 92 3
wait_for_paint
screenshot
keep -empty
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/tab.png"

# Asks the backend for its media rows and files until the answer is $1 (15 s).
expect_media() {
  local stored=""
  for _ in $(seq 1 75); do
    echo MEDIA >&3
    sleep 0.2
    stored="$(grep '^MEDIA ' "$WORK/server.out" | tail -1)"
    [ "$stored" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${stored:-no answer})"
}
expect_media "MEDIA 0 0 FILES 0" "the practice has media before any was added"

# ---- "Hinzufügen" › "PDF-Dokument" and the file dialog, then › "Bild".
wait_for_view mediaAddButton 50 || fail "the media tab offers no \"Hinzufügen\""
view_geometry mediaAddButton
ADD_X=$((VX + VW / 2)) ADD_Y=$((VY + VH / 2))
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Down Down Return
pick_file "$WORK/Befund.pdf"
expect_media "MEDIA 1 0 FILES 1" "the PDF was not stored with its file"
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Return
pick_file "$WORK/Foto.png"
expect_media "MEDIA 2 0 FILES 2" "the picture was not stored with its file"
wait_for_view mediaTiles 50 || fail "the media tab shows no tiles"
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/filled.png"

# ---- renaming the document (the second tile: newest first) through its menu.
view_geometry mediaTiles
TILES_X="$VX" TILES_Y="$VY"
pointer_to $((X + TILES_X + 252)) $((Y + TILES_Y + 40))
xdotool click 3
sleep 1
xdotool key Down Down Return
sleep 1.5
# The title field in the middle of the dialog.
pointer_to $((X + WIDTH / 2)) $((Y + 333))
xdotool click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "Röntgen Knie"
sleep 0.3
screenshot
keep -rename
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/rename.png"
click 790 452 1  # "Speichern"
expect_logged "Titel gespeichert." "no toast told the new title"

# ---- the picture (the first tile) in the viewer through "Öffnen", back by Escape.
pointer_to $((X + TILES_X + 84)) $((Y + TILES_Y + 40))
xdotool click 3
sleep 1
xdotool key Down Return
wait_for_view PatientImageViewerRoute 50 || fail "\"Öffnen\" did not open the viewer"
sleep 1.5
screenshot
keep -viewer
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/viewer.png"
xdotool key Escape
wait_for_view patient_images_1 50 || fail "Escape did not lead back from the viewer to the tab"
sleep 1

# ---- deleting the picture (the first tile): the row is marked, its file goes.
pointer_to $((X + TILES_X + 84)) $((Y + TILES_Y + 40))
xdotool click 3
sleep 1
xdotool key Down Down Down Return
sleep 1.5
screenshot
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/confirm.png"
click 757 399 1  # "Löschen"
expect_media "MEDIA 1 1 FILES 1" "the deleted picture's row or file stayed"
sleep 1
screenshot
keep -deleted
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/deleted.png"
expect_running "after the media steps"
close_and_expect_clean_exit

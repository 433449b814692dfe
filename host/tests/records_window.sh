#!/usr/bin/env bash
# Window test of a patient's media tab: the real program under Xvfb signs in
# to a practice with Eva Meier, opens her page and the tab
# "Bilder / Videos / Dokumente" (empty: "Keine Medien gefunden."), adds a
# PDF and a picture through "Hinzufügen" › "Hochladen" and the file dialog,
# renames the document through its tile's title dialog, opens the picture
# in the viewer by a double click and goes back, deletes the picture through
# the title dialog's "Löschen" (its file leaves the storage) and checks
# the backend's rows after every step. Then the master data's panel
# "Änderungswünsche" takes over the phone number Eva proposed through the
# questionnaire, and the tab "Anamnese" with the card "Beschwerden" opens
# the new-complaint page, where a complaint is drawn on the body map (marks
# alone make a complaint) and saved; the card then shows its mark, the complaints page lists it under
# "Aktuell", and "Abschließen" moves it to "Abgeschlossen".
# Exit 0 when all holds.
# Usage: records_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the filled tab is kept
# there, the others beside it as <file>-empty.png, -rename.png, -viewer.png,
# -deleted.png, -proposal.png, -complaint.png, -marked.png, -complaints.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
set -uo pipefail

TOLVANE="${1:?usage: records_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: records_window.sh <tolvane> <calendar_practice_server>}"
NAME=records_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --proposal
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

printf '%%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\ntrailer <</Root 1 0 R>>\n%%%%EOF\n' >"$WORK/Befund.pdf"
convert -size 64x48 xc:'#3a7bd5' "$WORK/Foto.png"

open_first_patient_page

# ---- the media tab: empty at first.
click_until_view patient_images_1 1035 92 3
wait_for_paint
screenshot
keep -empty
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/tab.png"

expect_media "MEDIA 0 0 FILES 0" "the practice has media before any was added"

# ---- "Hinzufügen" › "Hochladen" and the file dialog: the PDF, then the picture.
wait_for_view mediaAddButton 50 || fail "the media tab offers no \"Hinzufügen\""
view_geometry mediaAddButton
ADD_X=$((VX + VW / 2)) ADD_Y=$((VY + VH / 2))
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Down Down Return
pick_file "$WORK/Befund.pdf"
expect_media "MEDIA 1 0 FILES 1" "the PDF was not stored with its file"
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Down Down Return
pick_file "$WORK/Foto.png"
expect_media "MEDIA 2 0 FILES 2" "the picture was not stored with its file"
wait_for_view mediaTiles 50 || fail "the media tab shows no tiles"
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/filled.png"

# ---- renaming the document (the second tile: newest first): the right
# button opens its title dialog.
view_geometry mediaTiles
TILES_X="$VX" TILES_Y="$VY"
pointer_to $((X + TILES_X + 252)) $((Y + TILES_Y + 40))
xdotool click 3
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
expect_logged "renamed" "the new title was not stored"

# ---- the picture (the first tile) in the viewer by a double click, back by Escape.
pointer_to $((X + TILES_X + 84)) $((Y + TILES_Y + 40))
xdotool click --repeat 2 --delay 120 1
wait_for_view PatientImageViewerRoute 50 || fail "a double click on the tile did not open the viewer"
sleep 1.5
screenshot
keep -viewer
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/viewer.png"
xdotool key Escape
wait_for_view patient_images_1 50 || fail "Escape did not lead back from the viewer to the tab"
sleep 1

# ---- deleting the picture (the first tile) through its title dialog's
# "Löschen": the row is marked, its file goes.
pointer_to $((X + TILES_X + 84)) $((Y + TILES_Y + 40))
xdotool click 3
sleep 1.5
screenshot
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/title-dialog.png"
click 795 397 1.5  # the dialog's "Löschen"
screenshot
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/confirm.png"
click 757 399 1  # "Löschen"
expect_media "MEDIA 1 1 FILES 1" "the deleted picture's row or file stayed"
sleep 1
screenshot
keep -deleted
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/deleted.png"
expect_running "after the media steps"

# Asks the backend for its complaints and proposals until the answer is $1 (15 s).
expect_complaints() {
  local stored=""
  for _ in $(seq 1 75); do
    echo COMPLAINTS >&3
    sleep 0.2
    stored="$(grep '^COMPLAINTS ' "$WORK/server.out" | tail -1)"
    [ "$stored" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${stored:-no answer})"
}
# Clicks the middle of the view the log names last as $1.
click_view() {
  view_geometry "$1" || fail "no view $1 to click"
  click $((VX + VW / 2)) $((VY + VH / 2)) "${2:-1}"
}

# ---- the proposed phone number taken over in the panel on the master data.
expect_complaints "COMPLAINTS 0 0 0 PROPOSALS pending PHONE seeded" "the proposal was not seeded"
click 601 92 1.5
wait_for_view acceptRow_phone_number 50 || fail "the panel shows no proposed phone number"
sleep 1
screenshot
keep -proposal
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/proposal.png"
click_view acceptRow_phone_number 1.5
expect_complaints "COMPLAINTS 0 0 0 PROPOSALS accepted PHONE changed" "the proposed phone number was not taken over"

# ---- a complaint drawn on the body map and saved.
click_until_view complaintsBodyMapCard 868 92 3
sleep 1
# The page builds its frame again once the taken-over phone number is in
# (the panel above the tabs goes), which moves the card up after the view
# log named its place: so the page comes to rest first, and the card is
# clicked where it then stands, the first card under the tab strip, left of
# its middle, until the new complaint opens.
settle_views
click_until_view create-complaint-1 200 190 1
wait_for_view bodyMapCanvas 50 || fail "the new-complaint page shows no body map"
sleep 1
view_geometry bodyMapCanvas
pointer_to $((X + VX + VW * 22 / 100)) $((Y + VY + VH * 30 / 100))
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((X + VX + VW * (22 + step) / 100)) $((Y + VY + VH * 30 / 100))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
screenshot
keep -complaint
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/complaint.png"
click 1185 680 1  # "Speichern"
expect_complaints "COMPLAINTS 1 0 0 PROPOSALS accepted PHONE changed" "the drawn complaint was not stored"
expect_logged "Beschwerde gespeichert." "no toast told the stored complaint"
wait_for_view complaintsCardPicture 50 || fail "back on the patient page the card shows no picture"
sleep 1.5
screenshot
keep -marked
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/marked.png"
view_geometry complaintsCardPicture
[ "$(red_pixels "$VX" "$VY" "$VW" "$VH")" -gt 40 ] || fail "the card's picture shows no red mark"

# ---- the complaints page: the complaint under "Aktuell", then closed.
click $((VX + VW / 2)) $((VY + 60)) 1.5
wait_for_view complaints-1 50 || fail "a tap on the card did not open the complaints"
wait_for_view complaintCard 50 || fail "the complaints page lists no complaint"
sleep 1
screenshot
keep -complaints
cp "$WORK/shot.png" "${TOLVANE_WINDOW_STEPS:-$WORK}/complaints.png"
click_view complaintToggle 1
expect_complaints "COMPLAINTS 0 1 0 PROPOSALS accepted PHONE changed" "\"Abschließen\" did not close the complaint"
expect_logged "Beschwerde abgeschlossen." "no toast told the closed complaint"
expect_running "after the complaint steps"
close_and_expect_clean_exit

#!/usr/bin/env bash
# Window test of the patient page: the real program under Xvfb signs in to a
# practice with Eva Meier (a running prescription, an appointment on it), a
# second "Eva Meier" entered by mistake and Paul Richter, and then
#  - opens Eva's page from the patients list: header card, the master data
#    in three columns, badges on the tabs "Stammdaten" and "Rezepte / Termine";
#  - "Rezepte / Termine": the prescription with its chips "Aktiv" and
#    "Unvollständig", then "Termine" with the appointment "Geplant";
#  - "Dublette" merges the second Eva Meier into her (the backend then holds
#    one Eva with both appointments);
#  - "Bearbeiten", a new phone number, Escape asks "Änderungen verwerfen?",
#    "Abbrechen" keeps the change and "Speichern" stores it;
#  - deletes Paul Richter after typing his name: he leaves the list, his
#    appointment stays;
#  - "Patient erstellen" and the wizard's "Abbrechen" lead back; again,
#    "Zur Patientenmaske", a phone number and "Speichern": the form turns
#    into her page and "Rezept erstellen?" opens;
#  - in a window 1000 wide, Eva's master data stands in two columns.
# Exit 0 when all holds.
# Usage: patient_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of "Rezepte / Termine" is
# kept there, the others beside it as <file>-stammdaten.png,
# -termine.png, -discard.png, -list.png, -new.png and -narrow.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window (1000 × 720 at the end).
set -uo pipefail

TOLVANE="${1:?usage: patient_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: patient_window.sh <tolvane> <calendar_practice_server>}"
NAME=patient_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Selects the text of the field at x y and types $3 in its place.
retype() {
  click "$1" "$2" 0.5
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
  sleep 0.5
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
expect_patients "PATIENTS 1:1:seeded,2:1:seeded,3:1:seeded APPOINTMENTS 3" "the practice is not as seeded"

# ---- Eva Meier's page from the list (the first row; the two of that name
# stand in the order they were stored).
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
grep '"object":"PatientDetailRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::patients::PatientDetailPage"' ||
  fail "the page of PatientDetailRoute is not the PatientDetailPage"
for object in patientHeaderCard patientMasterDataTab personSection contactSection preferenceSection \
  insuranceSection consentSection notesSection adminSection; do
  wait_for_view "$object" 50 || fail "the patient page shows no $object"
done
# Three columns at this width: the first three sections side by side.
view_geometry personSection && PERSON_X="$VX" && PERSON_Y="$VY"
view_geometry contactSection && CONTACT_X="$VX" && CONTACT_Y="$VY"
view_geometry preferenceSection && PREFERENCE_X="$VX"
[ "$PERSON_X" -lt "$CONTACT_X" ] && [ "$CONTACT_X" -lt "$PREFERENCE_X" ] && [ "$PERSON_Y" = "$CONTACT_Y" ] ||
  fail "the master data is not in three columns (x $PERSON_X, $CONTACT_X, $PREFERENCE_X)"
wait_for_paint
# The tab badges: two open consents on "Stammdaten", the incomplete
# prescription on "Rezepte / Termine".
TAB_BADGES="$(red_pixels 540 40 740 40)"
keep -stammdaten
[ "${TAB_BADGES:-0}" -gt 60 ] || fail "the tabs carry no badges ($TAB_BADGES pixels)"

# ---- "Rezepte / Termine": the prescription with its chips, then its appointment.
click_until_view "tab_Rezepte / Termine" 740 92 2
# The list draws once its data are back, later on a busy machine.
CHIPS_GREEN="$(poll_pixels green_pixels 100 1085 245 195 70)"
CHIPS_RED="$(red_pixels 1085 245 195 70)"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "${CHIPS_GREEN:-0}" -gt 100 ] && [ "${CHIPS_RED:-0}" -gt 100 ] ||
  fail "the prescription is not listed with \"Aktiv\" and \"Unvollständig\" ($CHIPS_GREEN green, $CHIPS_RED red pixels)"
click_segment_until_chosen 190 167 190 152  # "Termine"
PLANNED="$(poll_pixels green_pixels 100 1110 250 130 40)"
keep -termine
[ "${PLANNED:-0}" -gt 100 ] || fail "the appointment is not listed as \"Geplant\" ($PLANNED pixels)"

# ---- "Dublette": the second Eva Meier, preselected, merged into this one.
click 602 92 1.5  # "Stammdaten"
# The bar: "Dublette", "Terminplaner", then "Senden / Drucken" (the coming
# appointment) and "Bearbeiten"; "Dublette" stands 274 left of the menu.
settle_views
view_geometry share_menu_button || fail "the master data's bar shows no \"Senden / Drucken\""
click_then_change $((VX - 274)) 680 640 240 "\"Dublette\" opened no choice"
click_then_change 758 469 420 300 "\"Zusammenführen\" asked nothing"
sleep 1
click 639 393 2
expect_patients "PATIENTS 1:2:seeded,3:1:seeded APPOINTMENTS 3" \
  "the duplicate was not merged into Eva Meier with its appointment"
expect_logged "Patienten zusammengeführt." "no toast told the merge"

# ---- "Bearbeiten", a changed phone number, Escape asks, "Speichern" stores.
click 1180 680 2.5  # "Bearbeiten"
retype 600 351 0301112244
change_at 560 300 "Escape with a changed field asked nothing" xdotool key Escape
keep -discard
click_then_change 581 410 560 300 "\"Abbrechen\" did not close the question"
click 1185 680 2  # "Speichern"
expect_logged "Patient erfolgreich aktualisiert: " "no toast told the save"
expect_patients "PATIENTS 1:2:changed,3:1:seeded APPOINTMENTS 3" "the changed phone number was not stored"

# ---- Paul Richter, deleted after typing his name; his appointment stays.
click 28 68 3  # back to the list
click_until_view PatientDetailRoute 233 372 3
xdotool mousemove --sync $((X + 640)) $((Y + 400))
for _ in $(seq 1 12); do xdotool click 5; sleep 0.1; done
sleep 1
# "Löschen" of "Verwaltung", where the scrolled page has put it.
view_geometry adminDelete || fail "no \"Löschen\" in \"Verwaltung\" on Paul Richter's page"
click_then_change $((VX + VW / 2)) $((VY + VH / 2)) 640 300 "\"Löschen\" asked for no name"
click 640 424 0.5
xdotool type --delay 30 "Paul Richter"
click 758 488 2  # "Löschen" of the question
expect_patients "PATIENTS 1:2:changed APPOINTMENTS 3" "Paul Richter was not deleted with his appointment kept"
expect_logged "Patient erfolgreich gelöscht." "no toast told the deletion"
click 28 68 3  # back to the list: only Eva Meier is left
ROW_TEXT="$(pixels_where 140 350 700 45 '$3 > 220 && $4 > 220 && $5 > 220')"
keep -list
[ "${ROW_TEXT:-1}" -eq 0 ] || fail "the list still shows a second row ($ROW_TEXT white pixels)"

# ---- The wizard's "Abbrechen" (clear of the window's caption controls)
# leaves it; a new patient through its "Zur Patientenmaske".
click_until_view PatientWizardRoute 1143 192 3  # "Patient erstellen"
click_until_view MainScaffold 938 28 2  # "Abbrechen"
click_until_view PatientWizardRoute 1143 192 3
xdotool type --delay 30 Lena
xdotool key Tab
xdotool type --delay 30 Hoffmann
sleep 0.5
BEFORE_CARDS="$(views_of patientHeaderCard)"
click_until_view PatientDetailRoute 585 686 3  # "Zur Patientenmaske"
click 636 363 0.5  # "Telefonnummer"
xdotool type --delay 30 0307778899
sleep 0.5
click 1185 680 1  # "Speichern"
expect_logged "Patient erfolgreich gespeichert: " "the new patient was not saved"
for _ in $(seq 1 50); do
  [ "$(views_of patientHeaderCard)" -gt "$BEFORE_CARDS" ] && break
  sleep 0.2
done
[ "$(views_of patientHeaderCard)" -gt "$BEFORE_CARDS" ] || fail "the form did not turn into the patient's page"
# "Rezept erstellen?" over the page: its white "Rezept erstellen" button in
# the dialog's middle.
OFFER=""
for _ in $(seq 1 40); do
  OFFER="$(pixels_where 540 395 200 40 '$3 > 240 && $4 > 240 && $5 > 240')"
  [ "${OFFER:-0}" -gt 2000 ] && break
  sleep 0.25
done
keep -new
[ "${OFFER:-0}" -gt 2000 ] || fail "\"Rezept erstellen?\" did not open after the first save ($OFFER pixels)"
expect_patients "PATIENTS 1:2:changed,4:0:changed APPOINTMENTS 3" "the backend does not hold the new patient"

# ---- In a window 1000 wide the master data stands in two columns.
click_then_change 639 528 540 410 "\"Abbrechen\" did not close \"Rezept erstellen?\""
xdotool windowsize --sync "$WID" 1000 720 || fail "the window could not be resized"
eval "$(xdotool getwindowgeometry --shell "$WID")"
sleep 1
click 28 68 3  # back to the list
click_until_view PatientDetailRoute 224 316 3  # Eva Meier
sleep 1
view_geometry personSection && PERSON_X="$VX"
view_geometry contactSection && CONTACT_X="$VX"
view_geometry preferenceSection && PREFERENCE_X="$VX"
[ "$PERSON_X" -lt "$CONTACT_X" ] && { [ "$PREFERENCE_X" = "$PERSON_X" ] || [ "$PREFERENCE_X" = "$CONTACT_X" ]; } ||
  fail "the master data is not in two columns at 1000 (x $PERSON_X, $CONTACT_X, $PREFERENCE_X)"
screenshot
keep -narrow
echo "patient_window: ok ($TAB_BADGES badge pixels, chips $CHIPS_GREEN/$CHIPS_RED, $STORED)"

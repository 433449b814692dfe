#!/usr/bin/env bash
# Window test of entering a prescription: the real program under Xvfb signs
# in to a practice with one patient (Anna Schmidt, no prescription yet) and
# two treatments, opens her page, "Rezepte / Termine", "Rezept erstellen",
# and enters the prescription on the paper-like sheet: "Rezeptart" "Kasse"
# (the sheet turns into Muster 13), today's date in "Datum", 10 in "Anzahl
# Termine" and 10 × KG, and saves.
# The backend must then hold that prescription with its treatment row, and
# the screenshots must show the stored prescription's page with the count
# badges of its sections with its follow-up, back-side and administration
# cards, and her page's list the new prescription. Exit 0
# when all holds.
# Usage: prescription_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot (the section
# "Termine") is kept there, the one after saving as <file>-saved.png and
# the patient's list as <file>-list.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: prescription_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: prescription_window.sh <tolvane> <calendar_practice_server>}"
NAME=prescription_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --prescription
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 231 311 3
click 740 92 2  # "Rezepte / Termine"
click_until_view PrescriptionDetailRoute 1160 680 3
grep '"object":"PrescriptionDetailRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::PrescriptionPage"' ||
  fail "the page of PrescriptionDetailRoute is not the PrescriptionPage"

# "Neues Rezept" shows the sheet (beside it the follow-up card, above it the
# card "Neues Rezept"): its tinted header strip beside the title, once the
# page has scrolled to the focused "Anzahl Termine" (a busy program does so
# some seconds after it shows the page; the clicks below need that place).
for _ in $(seq 1 75); do
  screenshot
  [ "$(pixel $((X + 320)) $((Y + 182)))" = "F3F8FD" ] && break
  sleep 0.2
done
[ "$(pixel $((X + 320)) $((Y + 182)))" = "F3F8FD" ] || fail "the prescription page shows no sheet"
# The header's "Rezeptart": "Kasse" turns the sheet into Muster 13.
click_then_change 710 209 700 300 "Rezeptart opened no menu"
click_then_change 645 254 700 300 "the menu did not take Kasse"
# "Datum" of the Muster 13 grid (the picker's OK takes today).
click_then_change 451 579 600 300 "the date field opened no picker"
click_then_change 780 506 600 300 "the picker's OK did not close it"
# Down to the remedies: "Anzahl Termine" 10, then the field "Behandlungen"
# of the treatments section, where the sheet's remedy table stands.
pointer_to $((X + 500)) $((Y + 400))
for _ in $(seq 1 9); do
  xdotool click 5
  sleep 0.15
done
sleep 1
click 427 605 0.5
xdotool key ctrl+a
xdotool type --delay 30 10
xdotool key Tab
sleep 0.5
click_then_change 157 335 600 250 "the field Behandlungen opened no picker"
# The picker's rows stand on the dialog's own colour: between the first two
# rows, right of their texts, as beside its title (a list that let the page
# beneath show through hid its white rows on the white sheet).
screenshot
[ "$(pixel $((X + 803)) $((Y + 377)))" = "$(pixel $((X + 430)) $((Y + 259)))" ] ||
  fail "the picker's list does not stand on the dialog's colour"
click 417 361 0.5  # "Krankengymnastik"
click_then_change 788 448 600 250 "the picker's Übernehmen did not close it"
click 1186 680 3  # "Speichern"
kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while the prescription was entered"

STORED=""
for _ in $(seq 1 50); do
  echo PRESCRIPTIONS >&3
  sleep 0.2
  STORED="$(grep '^PRESCRIPTIONS ' "$WORK/server.out" | tail -1)"
  [ "$STORED" = "PRESCRIPTIONS 1 10 KGx10" ] && break
done
[ "$STORED" = "PRESCRIPTIONS 1 10 KGx10" ] ||
  fail "the backend does not hold the prescription of 10 with 10 × KG (${STORED:-no answer})"
# The stored prescription's sections: "Termine" carries the badge of the
# ten appointments still to plan; its section shows the planning button.
BADGES="$(poll_pixels red_pixels 40 640 40 640 90)"
# Beside the stored statutory prescription's sheet: the follow-up card, the
# back side and the administration section.
for card in follow-up-card back-side-card prescription-admin-section; do
  for _ in $(seq 1 20); do
    [ "$(views_of "$card")" -gt 0 ] && break
    sleep 0.25
  done
  [ "$(views_of "$card")" -gt 0 ] || fail "the stored prescription's overview shows no $card"
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}-saved.png"
[ "${BADGES:-0}" -gt 40 ] || fail "the sections of the stored prescription show no count badge ($BADGES pixels)"
click 842 92 2  # "Termine"
kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended on the section Termine"
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"

# Back on the patient's page, her list of prescriptions holds the new one
# with its status pills ("Aktiv", and "Unvollständig" in red).
click_until_view PatientDetailRoute 24 60 2
LISTED="$(poll_pixels red_pixels 100 1085 230 150 90)"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}-list.png"
[ "${LISTED:-0}" -gt 100 ] || fail "the patient's list of prescriptions does not show the new one ($LISTED pixels)"
echo "prescription_window: ok ($STORED, $BADGES badge pixels, $LISTED list pixels)"

#!/usr/bin/env bash
# Window test of the new-patient wizard's birth date and address in the real
# program under Xvfb, at 1280 × 800, as a person types them in: on the
# practice of calendar_practice_server --patient-page,
#  - "Patienten", "Patient erstellen", a first and a last name, "Mehr Felder
#    anzeigen";
#  - a click on "Geburtsdatum" opens the date picker, the date is typed at
#    once and taken with Enter: the picker closes and the wizard stays on
#    its first step;
#  - the postal code, the street and the house number typed after it;
#  - "Zur Patientenmaske", a phone number and "Speichern": the backend holds
#    the patient with that birth date and that address.
# Exit 0 when all holds.
# Usage: patient_wizard_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot after the picker closed is
# kept there and the saved form beside it as <file>-saved.png; with
# TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 800 window.
set -uo pipefail

TOLVANE="${1:?usage: patient_wizard_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: patient_wizard_window.sh <tolvane> <calendar_practice_server>}"
NAME=patient_wizard_window
XVFB_SCREEN="1600x1000x24"
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 800" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

click_until_view PatientsRoute 47 111 2
click_until_view PatientWizardRoute 1143 192 3  # "Patient erstellen"
sleep 1
xdotool type --delay 30 Anna  # "Vorname" has the focus
click 600 410 0.5  # "Nachname"
xdotool type --delay 30 Berg
sleep 0.5
# "Mehr Felder anzeigen": the birth date's underline appears below it.
click_until_change 420 524 600 638 "\"Mehr Felder anzeigen\" showed no birth date"

# ---- A click on "Geburtsdatum" opens the picker (its dark card over the
# wizard's title); what is typed at once is the date, Enter takes it.
click_then_change 600 620 640 240 "a click on \"Geburtsdatum\" opened no date picker"
xdotool type --delay 40 "14.03.1968"
sleep 0.3
change_at 640 240 "Enter in the date picker did not close it" xdotool key Return
sleep 1
screenshot
keep ""
WIZARD_STEP="$(grep -c '"object":"PatientDetailRoute"' "$WORK/views.jsonl")"
[ "$WIZARD_STEP" = 0 ] || fail "the wizard left its page after Enter in the date picker"

# ---- The address typed after the date.
click 450 716 0.5  # "Postleitzahl"
xdotool type --delay 30 10115
sleep 0.5
xdotool key Tab  # "Stadt"
sleep 0.3
xdotool key Tab  # "Straße"
xdotool type --delay 30 Lindenweg
sleep 0.5
xdotool key Tab  # "Hausnummer"
xdotool type --delay 30 4
sleep 0.5

click_until_view PatientDetailRoute 585 766 3  # "Zur Patientenmaske"
sleep 1
click 500 363 0.5  # "Telefonnummer"
xdotool type --delay 30 0307778899
sleep 0.5
click 1185 760 1  # "Speichern"
expect_logged "Patient erfolgreich gespeichert: " "the new patient was not saved"
screenshot
keep -saved

STORED=""
for _ in $(seq 1 75); do
  echo "PATIENT Berg" >&3
  sleep 0.2
  STORED="$(grep '^PATIENT Berg ' "$WORK/server.out" | tail -1)"
  [ "$STORED" = "PATIENT Berg birth=1968-03-14 zip=10115 street=Lindenweg house=4" ] && break
done
[ "$STORED" = "PATIENT Berg birth=1968-03-14 zip=10115 street=Lindenweg house=4" ] ||
  fail "the backend does not hold the typed birth date and address (${STORED:-no answer})"
expect_running "after the save"
echo "patient_wizard_window: ok ($STORED)"

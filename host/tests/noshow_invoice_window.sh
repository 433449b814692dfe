#!/usr/bin/env bash
# Window test of a no-show's invoice: the real program under Xvfb signs in
# to the practice of calendar_practice_server --patient-page --no-show,
# opens Eva Meier's page, "Rezepte / Termine", "Termine" and the appointment
# she missed; its hint "Ausfallhonorar offen" offers "Erstellen", which
# opens the invoice editor (InvoiceEditorRoute) with the no-show fee line;
# its position removed, "←" asks before leaving and "Verwerfen" leaves;
# opened again with the fee line, "Rechnung final erstellen" and "Ja, erstellen" issue it (the backend then
# holds one issued invoice of 25,00 €) and the editor closes.
# Exit 0 when all holds.
# Usage: noshow_invoice_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the editor's screenshot is kept there, the
# list's, the appointment's, the discard question's, the question's and the
# one after issuing beside it as <file>-list.png, -appointment.png,
# -discard.png, -question.png, -issued.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: noshow_invoice_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: noshow_invoice_window.sh <tolvane> <calendar_practice_server>}"
NAME=noshow_invoice_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --no-show
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

# Turns of the mouse wheel down over a window place.
wheel_down() {
  pointer_to $((X + $1)) $((Y + $2))
  for _ in $(seq "$3"); do xdotool click 5; done
  sleep 1
  screenshot
  [ -n "${TOLVANE_WINDOW_STEPS:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_STEPS/wheel.png"
}

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
click_until_view "tab_Rezepte / Termine" 740 92 2
click_segment_until_chosen 190 167 190 152  # "Termine"
screenshot
keep "-list"
expect_running "the appointments of the patient"

# The missed appointment (the second row) opens its page with the hint.
click_until_view AppointmentDetailRoute 320 336 3
settle_views
screenshot
keep "-appointment"
expect_running "the appointment page"

# "Erstellen" of "Ausfallhonorar offen" opens the editor with the fee line.
# (The editor's page is named by its key: a no-show has no prescription.)
click_until_view invoice_editor_without_prescription_ 337 387 3
grep '"object":"invoice_editor_without_prescription_"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::InvoiceEditorPage"' ||
  fail "the page of InvoiceEditorRoute is not the InvoiceEditorPage"
settle_views
screenshot
keep ""
expect_running "the invoice editor"

# A removed position is not left without a question: "←" asks ("Änderungen
# verwerfen?" with its red "Verwerfen"), "Abbrechen" stays, "Verwerfen"
# leaves; opened again the editor has the fee line back (the discarded
# change is not kept either).
DISCARD="690 395 120 30"  # the question's "Verwerfen"
# The sheet is drawn at the paper's margins: its positions lie below the
# window until the sheets are scrolled down.
wheel_down 600 400 6
click 987 398 2   # the position's bin
click 36 31 2     # "←"
[ "$(poll_pixels red_pixels 500 $DISCARD)" -gt 500 ] || fail "\"←\" left the changed invoice without asking"
keep "-discard"
click 581 410 2  # "Abbrechen"
[ "$(red_pixels $DISCARD)" -lt 100 ] || fail "\"Abbrechen\" did not close the question"
expect_running "the editor after \"Abbrechen\""
click 36 31 2
[ "$(poll_pixels red_pixels 500 $DISCARD)" -gt 500 ] || fail "the second \"←\" did not ask"
click 750 410 2  # "Verwerfen"
click_until_view invoice_editor_without_prescription_ 337 387 3
settle_views
expect_running "the editor opened again"

# "Rechnung final erstellen" issues it (the practice's account is the sample one, so
# the question before issuing names the missing bank data: "Ja, erstellen").
click 890 40 2  # "Rechnung final erstellen", left of the caption controls
screenshot
keep "-question"
click 744 421 4  # "Ja, erstellen"
ISSUED=""
for _ in $(seq 1 50); do
  echo INVOICES >&3
  sleep 0.2
  ISSUED="$(grep '^INVOICES ' "$WORK/server.out" | tail -1)"
  [ "$ISSUED" = "INVOICES issued:2500" ] && break
done
screenshot
keep "-issued"
[ "$ISSUED" = "INVOICES issued:2500" ] || fail "the backend holds no issued invoice of 25,00 € ($ISSUED)"
expect_running "issuing the invoice"

# Issued, the editor has closed itself: back from the appointment to the
# patient and the list, then close.
click 28 68 2
click 28 68 2
expect_running "the way back"
close_and_expect_clean_exit

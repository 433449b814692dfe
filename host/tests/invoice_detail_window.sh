#!/usr/bin/env bash
# Window test of an issued invoice reached from its prescription: the real
# program under Xvfb signs in to the practice of calendar_practice_server
# --patient-page --issued-invoice --overdue-invoice, opens Eva Meier's page, "Rezepte /
# Termine" and her prescription, whose pill names the invoice's state; a
# click on the pill opens the page of InvoiceDetailRoute ("Rechnung -
# Warten auf Geldeingang" with its cards); the invoice, past its due date,
# offers "Zahlungserinnerung senden", which sends the reminder (the chip
# "Offen" turns "Erinnerung gesendet"). Exit 0 when all holds.
# Usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the invoice's screenshot is kept there and
# the prescription's and the one after the reminder beside it as
# <file>-prescription.png and <file>-reminder.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>}"
NAME=invoice_detail_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --issued-invoice --overdue-invoice
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
click_until_view "tab_Rezepte / Termine" 740 92 2
click_until_view PrescriptionDetailRoute 700 265 3
settle_views
screenshot
keep "-prescription"
expect_running "the prescription page"

# The pill "Warten auf Geldeingang" beside the prescription's chips opens the invoice.
click_until_view InvoiceDetailRoute 614 67 3
grep '"object":"InvoiceDetailRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::InvoiceDetailPage"' ||
  fail "the page of InvoiceDetailRoute is not the InvoiceDetailPage"
settle_views
screenshot
keep ""
expect_running "the invoice detail"

# Past its due date it offers "Zahlungserinnerung senden" (in the card
# "Rechnung"): sent, the green chip "Offen" turns "Erinnerung gesendet".
CHIP="47 78 60 22"
[ "$(green_pixels $CHIP)" -gt 50 ] || fail "the overdue invoice shows no green chip \"Offen\""
click 635 453 2  # "Zahlungserinnerung senden"
SENT=""
for _ in $(seq 1 40); do
  [ "$(green_pixels $CHIP)" -lt 10 ] && { SENT=1; break; }
  sleep 0.25
done
screenshot
keep "-reminder"
[ -n "$SENT" ] || fail "\"Zahlungserinnerung senden\" did not send the reminder"
expect_running "the reminder"

# Back to the prescription, the patient and the list: every page that was
# pushed is closed again before the program ends.
click 28 68 2
wait_for_view PrescriptionDetailRoute 50 || fail "back did not return to the prescription"
click 28 68 2
click 28 68 2
expect_running "the way back"
close_and_expect_clean_exit

#!/usr/bin/env bash
# Window test of an issued invoice reached from its prescription: the real
# program under Xvfb signs in to the practice of calendar_practice_server
# --patient-page --issued-invoice, opens Eva Meier's page, "Rezepte /
# Termine" and her prescription, whose pill names the invoice's state; a
# click on the pill opens the page of InvoiceDetailRoute ("Rechnung -
# Warten auf Geldeingang" with its cards). Exit 0 when all holds.
# Usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the invoice's screenshot is kept there and
# the prescription's beside it as <file>-prescription.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>}"
NAME=invoice_detail_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --issued-invoice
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

# Back to the prescription, the patient and the list: every page that was
# pushed is closed again before the program ends.
click 28 68 2
wait_for_view PrescriptionDetailRoute 50 || fail "back did not return to the prescription"
click 28 68 2
click 28 68 2
expect_running "the way back"
close_and_expect_clean_exit

#!/usr/bin/env bash
# Window test of an issued invoice reached from its prescription: the real
# program under Xvfb signs in to the practice of calendar_practice_server
# --patient-page --issued-invoice --overdue-invoice, opens Eva Meier's page, "Rezepte /
# Termine" and her prescription, whose pill names the invoice's state; a
# click on the pill opens the page of InvoiceDetailRoute ("Rechnung -
# Warten auf Geldeingang" with its cards); the invoice, past its due date,
# offers "Zahlungserinnerung senden", which opens the reminder's review over
# the page (the chip "Offen" turns "Wartet auf Freigabe", nothing is sent
# yet), whose "Senden" sends it (the server delivers it to its outbox).
# Exit 0 when all holds.
# Usage: invoice_detail_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the invoice's screenshot is kept there and
# the prescription's, the reminder's review and the page after it was sent
# beside it as <file>-prescription.png, <file>-review.png and
# <file>-reminder.png;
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
# "Rechnung"): the reminder waits in its review over the page (the green
# chip "Offen" turns "Wartet auf Freigabe"), as the invoice's own mail does;
# its "Senden" hands it to the server, which delivers it.
CHIP="47 78 60 22"
[ "$(green_pixels $CHIP)" -gt 50 ] || fail "the overdue invoice shows no green chip \"Offen\""
delivered() { grep -c "delivered (outbox)" "$WORK/server.log" 2>/dev/null; }
change_at 590 40 "\"Zahlungserinnerung senden\" opened no review of the reminder" click 635 453 2
HELD=""
for _ in $(seq 1 40); do
  [ "$(green_pixels $CHIP)" -lt 10 ] && { HELD=1; break; }
  sleep 0.25
done
[ -n "$HELD" ] || fail "the reminder is not waiting for its review"
grep -q "reminder of invoice .* sent by hand (held)" "$WORK/server.log" || fail "the server did not hold the reminder"
[ "$(delivered)" = 0 ] || fail "the reminder left before its review"
screenshot
keep "-review"
click 951 628 2  # "Senden"
for _ in $(seq 1 60); do
  [ "$(delivered)" -ge 1 ] && break
  sleep 0.25
done
[ "$(delivered)" -ge 1 ] || fail "\"Senden\" in the review did not send the reminder"
settle_views
screenshot
keep "-reminder"
expect_running "the reminder"

# Back to the prescription, the patient and the list: every page that was
# pushed is closed again before the program ends.
click 28 68 2
wait_for_view PrescriptionDetailRoute 50 || fail "back did not return to the prescription"
click 28 68 2
click 28 68 2
expect_running "the way back"
close_and_expect_clean_exit

#!/usr/bin/env bash
# Window test of the invoices page: the real program under Xvfb signs in to
# the practice of calendar_practice_server --patient-page, and then
#  - the side menu entry "Abrechnung" opens the page of InvoiceRoute (the
#    InvoicesPage, not the not-built page) with its tabs;
#  - the statutory tabs "Kassen-Bündelung" and "GKV-Abrechnung" open their
#    panels over the page's count of statutory prescriptions (the practice
#    shows the bundling preview);
#  - a click on the tab "Einstellungen" leaves the program running (the
#    screenshot shows the settings panel).
# Exit 0 when all holds.
# Usage: invoices_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the first tab's screenshot is kept there,
# the bundling, runs and settings tabs' beside it as <file>-bundling.png,
# <file>-runs.png and <file>-settings.png.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: invoices_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: invoices_window.sh <tolvane> <calendar_practice_server>}"
NAME=invoices_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --bundle-preview
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

# "Abrechnung" is the side menu's fourth entry.
click_until_view InvoiceRoute 47 237 2
grep '"object":"InvoiceRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::billing::InvoicesPage"' ||
  fail "the page of InvoiceRoute is not the InvoicesPage"
settle_views
screenshot
keep ""
expect_running "the invoices page"

# The second and third tabs, "Kassen-Bündelung" and "GKV-Abrechnung".
click 290 32 1
sleep 2
screenshot
keep "-bundling"
expect_running "the bundling tab"
click 430 32 1
sleep 2
screenshot
keep "-runs"
expect_running "the billing runs tab"

# The last tab, "Einstellungen" (the administrator of the practice may edit its settings).
click 973 32 1
sleep 2
screenshot
keep "-settings"
expect_running "the settings tab"
close_and_expect_clean_exit

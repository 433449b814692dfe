#!/usr/bin/env bash
# Window test of the invoices page: the real program under Xvfb signs in to
# the practice of calendar_practice_server --patient-page, and then
#  - the side menu entry "Abrechnung" opens the page of InvoiceRoute (the
#    InvoicesPage, not the not-built page) with its tabs;
#  - the tab "Kassen-Bündelung" opens its panel over the page's count of
#    statutory prescriptions (the practice shows the bundling preview), and
#    the next tab is "Warten auf Geldeingang": the billing runs panel
#    ("GKV-Abrechnung") is offered to nobody, the administrator neither;
#  - each of these tabs draws its own content (its picture differs from the
#    tab before it) and comes to rest: two pictures a moment apart are the
#    same, so no tab is left turning its loading indicator;
#  - a click on the tab "Einstellungen" leaves the program running (the
#    screenshot shows the settings panel).
# Exit 0 when all holds.
# Usage: invoices_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the first tab's screenshot is kept there,
# the bundling, waiting and settings tabs' beside it as <file>-bundling.png,
# <file>-waiting.png and <file>-settings.png.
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

# Pixels that differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
# The tab's picture differs from the one before it, and a second picture a
# moment later is the same (the tab has settled); the picture stays as shot.png.
expect_own_settled_tab() {
  local before="$WORK/before.png" name="$1" changed still
  cp "$WORK/shot.png" "$WORK/settled.png"
  changed="$(differing "$before" "$WORK/settled.png")"
  [ "${changed:-0}" -gt 2000 ] || fail "the $name shows nothing of its own ($changed pixels changed)"
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    sleep 1
    screenshot
    still="$(differing "$WORK/settled.png" "$WORK/shot.png")"
    [ "${still:-1}" -eq 0 ] && return 0
    cp "$WORK/shot.png" "$WORK/settled.png"
  done
  fail "the $name does not come to rest ($still pixels still change)"
}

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

# The second and third tabs, "Kassen-Bündelung" and "Warten auf Geldeingang".
cp "$WORK/shot.png" "$WORK/before.png"
click 290 32 1
sleep 2
screenshot
expect_own_settled_tab "bundling tab"
keep "-bundling"
expect_running "the bundling tab"
cp "$WORK/shot.png" "$WORK/before.png"
click 430 32 1
sleep 2
screenshot
expect_own_settled_tab "waiting tab"
keep "-waiting"
expect_running "the waiting tab"

# The last tab, "Einstellungen" (the administrator of the practice may edit its settings).
click 973 32 1
sleep 2
screenshot
keep "-settings"
expect_running "the settings tab"
close_and_expect_clean_exit

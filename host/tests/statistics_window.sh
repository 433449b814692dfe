#!/usr/bin/env bash
# Window test of the statistics page: the real program under Xvfb signs in
# to the practice with Eva Meier and Paul Richter (calendar_practice_server
# --patient-page), and then
#  - the menu entry "Statistik" opens the page of StatisticsRoute (the
#    StatisticsPage, not the not-built page) with its first tab: the body
#    map, the age bars and the gender ring of the practice's appointments;
#  - the gender choice "Männlich" redraws the gender card: no male patient
#    has an appointment, so the ring of Eva Meier gives way to "Keine Daten";
#  - the tab "Praxisbetrieb" shows its range choice and cards, the tab
#    "Finanzen" (the practice's owner holds the finance right) its
#    small-business card.
# Exit 0 when all holds.
# Usage: statistics_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the first tab's screenshot is kept there,
# the one after the gender choice beside it as <file>-male.png, the lower
# half of the first tab as <file>-weekly.png, the other
# two tabs as <file>-operations.png and <file>-finance.png.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: statistics_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: statistics_window.sh <tolvane> <calendar_practice_server>}"
NAME=statistics_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

# "Statistik" stands in the sheet of "Mehr".
click 47 303 1
click_until_view StatisticsRoute 640 540 2
grep '"object":"StatisticsRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::statistics::StatisticsPage"' ||
  fail "the page of StatisticsRoute is not the StatisticsPage"
for object in statistics-body-map statistics-age-group statistics-gender statistics-time-range; do
  wait_for_view "$object" 50 || fail "the first tab shows no $object"
done
settle_views
expect_running "the first tab"

# The gender ring of the one counted patient (Eva Meier, female): pink
# pixels in the ring's place.
# (The view log holds the places of the page's parts while the page still
# slides in, so the places here are fixed ones: the right third of the
# window for the gender card.)
pink_pixels() { pixels_where 860 250 380 440 '$3 > 200 && $4 < 140 && $5 > 130 && $5 < 190'; }
PINK="$(pink_pixels)"
[ "$PINK" -gt 2000 ] || fail "the gender card shows no ring for Eva Meier ($PINK pink pixels)"
keep ""

# "Geschlecht": "Männlich" (the next entry after "Alle"); no male patient
# has an appointment, so the ring gives way to "Keine Daten".
click 546 195 1
xdotool key Down Return
sleep 1
PINK="$(pink_pixels)"
[ "$PINK" -lt 50 ] || fail "the gender ring still shows after choosing Männlich ($PINK pink pixels)"
keep "-male"
expect_running "the gender choice"

# The weekly utilisation and the catchment card stand below the charts.
xdotool mousemove 640 500 click --repeat 12 --delay 40 5
sleep 1
screenshot
keep "-weekly"
xdotool mousemove 640 500 click --repeat 12 --delay 40 4
sleep 1

# The tab labels stand at the header's right.
click_until_view statistics-operations 1008 90 2
wait_for_view statistics-operations-range 50 || fail "the operations tab shows no range choice"
settle_views
screenshot
keep "-operations"
expect_running "the operations tab"

click_until_view statistics-finance 1108 90 2
wait_for_view statistics-small-business 50 || fail "the finance tab shows no small-business card"
settle_views
screenshot
keep "-finance"
expect_running "the finance tab"
close_and_expect_clean_exit

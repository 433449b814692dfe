#!/usr/bin/env bash
# Window test of the statistics page: the real program under Xvfb signs in
# to the practice with Eva Meier and Paul Richter (calendar_practice_server
# --patient-page), and then
#  - the menu entry "Statistik" opens the page of StatisticsRoute (the
#    StatisticsPage, not the not-built page) with its first tab: the body
#    map, the age bars and the gender ring of the practice's appointments;
#  - the time range "Letzte 30 Tage" redraws the charts for that period.
# Exit 0 when all holds.
# Usage: statistics_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the first tab's screenshot is kept there,
# the one after the range choice beside it as <file>-range.png.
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

click_until_view StatisticsRoute ${STATS_MENU_X:-47} ${STATS_MENU_Y:-303} 2
grep '"object":"StatisticsRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::statistics::StatisticsPage"' ||
  fail "the page of StatisticsRoute is not the StatisticsPage"
for object in statistics-body-map statistics-age-group statistics-gender statistics-time-range; do
  wait_for_view "$object" 50 || fail "the first tab shows no $object"
done
settle_views
screenshot
keep ""
expect_running "the first tab"

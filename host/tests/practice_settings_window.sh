#!/usr/bin/env bash
# Window test of the practice settings: the real program under Xvfb signs in
# as the administrator of the practice of calendar_practice_server
# --patient-page (which has a questionnaire PIN), opens Praxis →
# "Einstellungen" and finds the questionnaire area's PIN card
# "Fragebogen-PIN" among the settings' sections, as the program's start-up
# wires it.
# Exit 0 when all holds.
# Usage: practice_settings_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the settings is kept there.
# Clicks go to fixed places of the 1600 × 1000 window.
set -uo pipefail

TOLVANE="${1:?usage: practice_settings_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: practice_settings_window.sh <tolvane> <calendar_practice_server>}"
NAME=practice_settings_window
XVFB_SCREEN=1700x1100x24
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1600 1000" sign_in_by_link

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

click_until_view OfficeRoute 47 435 3
settle_views
wait_for_paint
# "Einstellungen", the last tab of the page's bar.
click_until_view settings.questionnaire-pin 1515 78 3
settle_views
view_geometry settings.questionnaire-pin || fail "the PIN card has no place"
[ "${VW:-0}" -gt 0 ] && [ "${VH:-0}" -gt 0 ] || fail "the PIN card stands without a size (${VW:-?} × ${VH:-?})"
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
expect_running "the settings tab"
echo "practice_settings_window: ok"

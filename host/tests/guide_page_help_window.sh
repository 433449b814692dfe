#!/usr/bin/env bash
# Window test of the guide figure over a page opened on top of the main
# screen: the real program under Xvfb signs in to a practice with Eva Meier
# and opens her page; Tol still stands in the corner, and a tap on him opens
# the help panel there.
# Exit 0 when all holds.
# Usage: guide_page_help_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot with the open panel is kept there.
set -uo pipefail

TOLVANE="${1:?usage: guide_page_help_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: guide_page_help_window.sh <tolvane> <calendar_practice_server>}"
NAME=guide_page_help_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link
open_first_patient_page
settle_views
sleep 1
view_geometry tol_figure || fail "the view log does not place the figure on the patient's page"
PANELS="$(views_of help_center_panel)"
click $((VX + VW / 2)) $((VY + VH / 2)) 1
OPENED=0
for _ in $(seq 1 50); do
  [ "$(views_of help_center_panel)" -gt "$PANELS" ] && { OPENED=1; break; }
  kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended after the tap on Tol"
  sleep 0.1
done
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "$OPENED" = 1 ] || fail "a tap on Tol over the patient's page opened no help panel"
expect_views() { [ "$(views_of "$1")" -gt 0 ] || fail "$2"; }
expect_views help_chat_tol "the panel shows no greeting"
expect_running "after the panel opened"
close_and_expect_clean_exit
echo "guide_page_help_window: ok"

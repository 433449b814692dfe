#!/usr/bin/env bash
# Window test of the calendar's first-frame mark: a practice whose
# appointments all lie in the next week. The week shown after the sign-in
# has no tiles, so the view log names no first frame of the calendar (the
# start-up benchmark's mark is the first frame with appointments painted),
# although the program holds appointments. Exit 0 when all holds.
# Usage: calendar_elsewhere_window.sh <tolvane> <calendar_practice_server>
set -uo pipefail

TOLVANE="${1:?usage: calendar_elsewhere_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: calendar_elsewhere_window.sh <tolvane> <calendar_practice_server>}"
NAME=calendar_elsewhere_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --appointments-next-week
read -r _ URL KEY EMAIL _ <<<"$READY"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
sleep 2
expect_running "the calendar of an empty week"
if grep -q '"object":"CalendarRoute","painted":true' "$WORK/views.jsonl"; then
  fail "the view log names a first frame of the calendar while its week shows no appointments"
fi
echo "calendar_elsewhere_window: ok"

#!/usr/bin/env bash
# The display goes away under the running program (the X server ends): the
# program ends with exit status 1 and its line in the log, not with a crash
# in the teardown that follows Qt's exit. Exit 0 when that holds.
set -uo pipefail

TOLVANE="${1:?usage: display_lost_window.sh <path to tolvane>}"
NAME=display_lost
. "$(dirname "$0")/window_test_lib.sh"

"$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for_window
wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
wait_for_paint

kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=""
STATUS=""
for _ in $(seq 1 200); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID"
    STATUS=$?
    break
  fi
  sleep 0.1
done
[ -n "$STATUS" ] || fail "the program still runs 20 s after its display went away"
APP_PID=""
grep -q "AddressSanitizer\|runtime error:" "$WORK/app.log" && fail "the program crashed on its way out (see its log)"
[ "$STATUS" -eq 1 ] || fail "the program ended with status $STATUS (a signal is 128 + its number), expected 1"
grep -q "Die Verbindung zur Anzeige ist abgebrochen; das Programm endet." "$WORK/app.log" ||
  fail "the log does not say that the display connection broke"
echo "$NAME: OK"

#!/usr/bin/env bash
# Window test of the guide figure: the real program under Xvfb signed in
# through a login link; the screenshot must show Tol in the bottom-left
# corner of the calendar (the figure's teal body there). Exit 0 when all
# holds.
# Usage: guide_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: guide_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: guide_window.sh <tolvane> <calendar_practice_server>}"
NAME=guide_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL _ <<<"$READY"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"

# The figure rests on the side rail's centre line, above its lock button:
# its white eyes on the rail's teal are the only white there.
count_figure() {
  convert "$WORK/shot.png" -crop "96x80+$((X))+$((Y + HEIGHT - 200))" +repage -depth 8 txt:- 2>/dev/null |
    grep -c -i -E "#F[0-9A-F]F[0-9A-F]F[0-9A-F]"
}
PIXELS=0
for _ in $(seq 1 60); do
  screenshot
  PIXELS="$(count_figure)"
  [ "${PIXELS:-0}" -gt 20 ] && break
  sleep 0.5
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "${PIXELS:-0}" -gt 20 ] || fail "no figure in the bottom-left corner: $PIXELS eye pixels"
echo "guide_window: ok ($PIXELS figure pixels)"

#!/usr/bin/env bash
# Window test of the calendar: a backend with a small practice (three
# therapists, working hours, an absence, a meeting, a week of
# appointments), the real program under Xvfb signed in through a login
# link, and a screenshot that must show the calendar page with the first
# therapist's tiles in their colour. Exit 0 when all holds.
# Usage: calendar_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: calendar_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: calendar_window.sh <tolvane> <calendar_practice_server>}"
NAME=calendar_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL TILE ENDED <<<"$READY"
TILE="${TILE#\#}"
ENDED="${ENDED#\#}"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
grep '"object":"CalendarRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::CalendarScreen"' ||
  fail "the page of CalendarRoute is not the CalendarScreen ($(grep CalendarRoute "$WORK/views.jsonl" | head -1))"
[ "$(xdotool getwindowname "$WID")" = "Tolvane" ] || fail "the window title is $(xdotool getwindowname "$WID")"

# The first therapist's tiles, planned or already over, once the first load
# has arrived: in the calendar's grid, right of the side panel (whose
# therapist chips have the tiles' colour).
rgb_of() { echo "$((16#${1:0:2})) $((16#${1:2:2})) $((16#${1:4:2}))"; }
TILE_RGB="$(rgb_of "$TILE")"
ENDED_RGB="$(rgb_of "$ENDED")"
count_tiles() {
  shot_rgb $((WIDTH - 420)) "$HEIGHT" $((X + 420)) "$Y" |
    awk -v tile="$TILE_RGB" -v ended="$ENDED_RGB" '{ c = $1 " " $2 " " $3 } c == tile || c == ended { n++ } END { print n + 0 }'
}
TILES=0
for _ in $(seq 1 120); do
  screenshot
  TILES="$(count_tiles)"
  [ "${TILES:-0}" -gt 400 ] && break
  sleep 0.5
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "${TILES:-0}" -gt 400 ] || fail "no tiles of the first therapist (#$TILE / #$ENDED): $TILES pixels"
echo "calendar_window: ok ($TILES tile pixels)"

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

# The backend reads its standard input until the test ends.
mkfifo "$WORK/server.in"
exec 3<>"$WORK/server.in"
"$SERVER" <"$WORK/server.in" >"$WORK/server.out" 2>"$WORK/server.log" &
EXTRA_PIDS="$!"
READY=""
for _ in $(seq 1 600); do
  READY="$(grep '^READY ' "$WORK/server.out" 2>/dev/null | head -1)"
  [ -n "$READY" ] && break
  sleep 0.1
done
[ -n "$READY" ] || { tail -20 "$WORK/server.log"; fail "the practice's backend did not start"; }
read -r _ URL KEY EMAIL TILE ENDED <<<"$READY"
TILE="${TILE#\#}"
ENDED="${ENDED#\#}"

# This device has accepted the current privacy text already, so the set-up
# practice goes straight to the calendar (the privacy step is the
# onboarding window test's).
mkdir -p "$XDG_CONFIG_HOME/Tolvane/tolvane"
printf '[General]\nprivacy_accepted_version=2026-09-03|2026-11-02\n' >"$XDG_CONFIG_HOME/Tolvane/tolvane/preferences.ini"
TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window
wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
wait_for_paint

# The address into the login page's address field, which sits in the middle
# of the window; Enter asks for a login link.
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2 - 2)) click 1
sleep 0.3
xdotool type --delay 20 "$EMAIL"
xdotool key Return
LINK=""
for _ in $(seq 1 300); do
  LINK="$(grep '^LINK ' "$WORK/server.out" 2>/dev/null | head -1 | cut -d' ' -f2-)"
  [ -n "$LINK" ] && break
  sleep 0.1
done
[ -n "$LINK" ] || fail "no login link was asked for"
# The browser hands the link to a second start, which passes it on.
TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" "$LINK" >"$WORK/second.log" 2>&1 ||
  fail "the second start ended with $?"

wait_for_view MainScaffold 600 || fail "the main scaffold is not the screen after sign-in"
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
grep '"object":"CalendarRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::CalendarScreen"' ||
  fail "the page of CalendarRoute is not the CalendarScreen ($(grep CalendarRoute "$WORK/views.jsonl" | head -1))"
[ "$(xdotool getwindowname "$WID")" = "Tolvane" ] || fail "the window title is $(xdotool getwindowname "$WID")"

# The first therapist's tiles, planned or already over, once the first load has arrived.
count_tiles() {
  convert "$WORK/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 txt:- 2>/dev/null |
    grep -c -i -E "#(${TILE}|${ENDED})"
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

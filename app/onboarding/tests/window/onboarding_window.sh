#!/usr/bin/env bash
# Window test of the first start: a backend with a practice just registered,
# the real program under Xvfb signed in through a login link, the onboarding
# page over the application, and a click on "Einrichtung starten" at the
# place the view log names, after which the privacy step shows.
# Usage: onboarding_window.sh <tolvane> <onboarding_practice_server> <host tests folder>
# With TOLVANE_WINDOW_SHOT=<folder> the screenshots are kept there.
set -uo pipefail

TOLVANE="${1:?usage: onboarding_window.sh <tolvane> <server> <host tests folder>}"
SERVER="${2:?usage: onboarding_window.sh <tolvane> <server> <host tests folder>}"
LIB="${3:?usage: onboarding_window.sh <tolvane> <server> <host tests folder>}"
NAME=onboarding_window
. "$LIB/window_test_lib.sh"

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
read -r _ URL KEY EMAIL <<<"$READY"

TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window
wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
# Tall enough for the welcome's two cards without scrolling.
xdotool windowsize --sync "$WID" 1280 900 || fail "the window could not be resized"
eval "$(xdotool getwindowgeometry --shell "$WID")"
wait_for_paint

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
TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" "$LINK" >"$WORK/second.log" 2>&1 ||
  fail "the second start ended with $?"

# The new practice: the onboarding page covers the application.
wait_for_view OnboardingPage 600 || fail "no onboarding page after the sign-in of a new practice"
wait_for_view welcome_start_setup 100 || fail "the welcome page shows no \"Einrichtung starten\""
grep '"object":"OnboardingPage"' "$WORK/views.jsonl" | head -1 | grep -q "\"width\":$WIDTH" ||
  fail "the onboarding page does not fill the window ($(grep OnboardingPage "$WORK/views.jsonl" | head -1))"
sleep 0.5
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_window_welcome.png"

# "Einrichtung starten" at its logged place leads to the privacy step with
# its "Zustimmen" (a privacy-only page may have shown before the first load
# ended, with a primary button of its own: a new one counts).
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/views.jsonl" "$TOLVANE_WINDOW_SHOT/views_before.jsonl"
PRIMARIES="$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")"
LINE="$(grep '"object":"welcome_start_setup"' "$WORK/views.jsonl" | tail -1)"
BX="$(sed -E 's/.*"x":([0-9-]+).*/\1/' <<<"$LINE")"
BY="$(sed -E 's/.*"y":([0-9-]+).*/\1/' <<<"$LINE")"
BW="$(sed -E 's/.*"width":([0-9]+).*/\1/' <<<"$LINE")"
BH="$(sed -E 's/.*"height":([0-9]+).*/\1/' <<<"$LINE")"
xdotool mousemove --sync $((X + BX + BW / 2)) $((Y + BY + BH / 2)) click 1
# A new primary button: the privacy step's "Zustimmen".
for _ in $(seq 1 100); do
  [ "$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")" -gt "$PRIMARIES" ] && break
  sleep 0.1
done
[ "$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")" -gt "$PRIMARIES" ] ||
  fail "no privacy step after \"Einrichtung starten\""
sleep 0.5
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_window_privacy.png"
echo "onboarding_window: ok"

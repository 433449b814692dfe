#!/usr/bin/env bash
# Window test of the demo practice: a backend with a practice just
# registered, the real program under Xvfb signed in through a login link,
# "Demo öffnen" and "Zustimmen" clicked at the places the view log names,
# then the calendar of the demo practice with its banner.
# Usage: onboarding_demo_window.sh <tolvane> <onboarding_practice_server> <host tests folder> <catalogue>
# With TOLVANE_WINDOW_SHOT=<folder> the screenshots are kept there.
set -uo pipefail

TOLVANE="${1:?usage: onboarding_demo_window.sh <tolvane> <server> <host tests folder>}"
SERVER="${2:?usage: onboarding_demo_window.sh <tolvane> <server> <host tests folder>}"
LIB="${3:?usage: onboarding_demo_window.sh <tolvane> <server> <host tests folder>}"
NAME=onboarding_demo_window
CATALOGUE="${4:?usage: onboarding_demo_window.sh <tolvane> <server> <host tests folder> <catalogue>}"
. "$LIB/window_test_lib.sh"

SERVER_ARGS="$CATALOGUE"
. "$(dirname "$0")/new_practice_sign_in.sh"

wait_for_view OnboardingPage 600 || fail "no onboarding page after the sign-in of a new practice"
wait_for_view welcome_open_demo 100 || fail "the welcome page shows no \"Demo öffnen\""
sleep 0.5
PRIMARIES="$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")"
click_view welcome_open_demo || fail "\"Demo öffnen\" has no logged place"
for _ in $(seq 1 100); do
  [ "$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")" -gt "$PRIMARIES" ] && break
  sleep 0.1
done
[ "$(grep -c '"object":"onboarding_primary"' "$WORK/views.jsonl")" -gt "$PRIMARIES" ] ||
  fail "no privacy step after \"Demo öffnen\""
sleep 0.5
click_view onboarding_primary || fail "\"Zustimmen\" has no logged place"

# The seeding runs, then the calendar of the demo practice with its banner.
wait_for_view demo_practice_set_up_own 1200 || fail "no demo banner after the seeding ($(tail -5 "$WORK/app.log"))"
wait_for_view CalendarRoute 100 || fail "the calendar does not show after the seeding"
# The banner follows the stored start mode at once; the rows come after.
for _ in $(seq 1 1200); do
  grep -q "Demo-Daten: .* Terminen angelegt" "$WORK/app.log" 2>/dev/null && break
  kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while seeding"
  sleep 0.1
done
grep -q "✅ Demo-Daten: 88 von 88 Terminen angelegt." "$WORK/app.log" ||
  fail "the demo's appointments were not all stored ($(grep -h "Demo" "$WORK/app.log" | tail -5))"
# The wizard closes once the last step has run.
for _ in $(seq 1 600); do
  grep -q "Demo-Warteliste\|Demo-Urlaubsantrag\|✅ Inserted\|Demo-Feedback" "$WORK/app.log" 2>/dev/null && break
  sleep 0.1
done
sleep 4
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_demo_window.png"
# The calendar is the main scaffold's tab, beside the side menu: a calendar
# page of its own would lie at the window's left edge, over the menu.
CALENDAR_X="$(grep '"object":"CalendarRoute"' "$WORK/views.jsonl" | grep '"x":' | tail -1 | sed -E 's/.*"x":([0-9-]+).*/\1/')"
[ "${CALENDAR_X:-0}" -gt 0 ] || fail "the demo's calendar is not in the frame with the side menu (x = ${CALENDAR_X:-none})"

# "Eigene Praxis", confirmed with Enter: the backend deletes the demo and
# the wizard comes back for the own practice.
PAGES="$(grep -c '"object":"OnboardingPage"' "$WORK/views.jsonl")"
# On a busy machine the banner may still move while the wizard closes: the
# click is tried again (at the button's newest place) until the question
# shows; once it does, the dialog covers the banner.
ASKED=0
for _ in 1 2 3; do
  click_view demo_practice_set_up_own || fail "\"Eigene Praxis\" has no logged place"
  if wait_for_view demo_leave_confirm 100; then ASKED=1; break; fi
done
sleep 0.5
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_demo_question.png"
[ "$ASKED" = 1 ] || fail "no question before leaving the demo"
click_view demo_leave_confirm
for _ in $(seq 1 300); do
  grep -q "left the demo" "$WORK/server.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "left the demo" "$WORK/server.log" || fail "the backend did not leave the demo ($(tail -3 "$WORK/app.log"))"
for _ in $(seq 1 600); do
  [ "$(grep -c '"object":"OnboardingPage"' "$WORK/views.jsonl")" -gt "$PAGES" ] && break
  sleep 0.1
done
if [ "$(grep -c '"object":"OnboardingPage"' "$WORK/views.jsonl")" -le "$PAGES" ]; then
  screenshot
  [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$WORK/app.log" "$WORK/views.jsonl" "$TOLVANE_WINDOW_SHOT/"
  fail "the wizard did not come back after leaving the demo"
fi
sleep 2
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_demo_left.png"
echo "onboarding_demo_window: ok"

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

. "$(dirname "$0")/new_practice_sign_in.sh"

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
click_view welcome_start_setup || fail "\"Einrichtung starten\" has no logged place"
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

#!/usr/bin/env bash
# Window test of an own practice's set-up: a backend with a practice just
# registered, the real program under Xvfb signed in through a login link,
# "Einrichtung starten", the privacy step, then every step answered at the
# logged places of its choices (steps without a view of their own skipped),
# a PIN typed, and "Jetzt loslegen": the wizard closes at once and the
# completion run writes the answers and the set-up mark without a failed step.
# Usage: onboarding_setup_window.sh <tolvane> <onboarding_practice_server> <host tests folder> <catalogue> <address data>
# With TOLVANE_WINDOW_SHOT=<folder> the screenshots are kept there.
set -uo pipefail

TOLVANE="${1:?usage: onboarding_setup_window.sh <tolvane> <server> <host tests folder>}"
SERVER="${2:?usage: onboarding_setup_window.sh <tolvane> <server> <host tests folder>}"
LIB="${3:?usage: onboarding_setup_window.sh <tolvane> <server> <host tests folder>}"
CATALOGUE="${4:?usage: the default catalogue file}"
ADDRESSES="${5:?usage: the address data file}"
NAME=onboarding_setup_window
. "$LIB/window_test_lib.sh"

SERVER_ARGS="$CATALOGUE $ADDRESSES"
. "$(dirname "$0")/new_practice_sign_in.sh"

current_step() { grep -o '"object":"onboarding_step_[A-Za-z_]*"' "$WORK/views.jsonl" | tail -1 | sed -E 's/.*onboarding_step_([A-Za-z_]*)"/\1/'; }
# A step's body is built again when the practice's rows arrive (the same
# step logged once more), so a new line is no new step: waits up to $2
# tenths of a second until the step shown is another than $1.
wait_for_step_change() {
  for _ in $(seq 1 "${2:-200}"); do
    [ "$(current_step)" != "$1" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended on the step $1"
    sleep 0.1
  done
  return 1
}
# Lets the step settle before its places are clicked: its body may be built
# again (new places logged) a moment after it first showed.
settle_step() { settle_file "$WORK/views.jsonl" 1; }
keep_shot() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && screenshot && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/$1.png"; true; }
# Clicks a view and lets the redrawn step settle (until its places stay).
tap() {
  click_view "$1" || fail "\"$1\" has no logged place on the step $(current_step)"
  sleep 0.3
  settle_file "$WORK/views.jsonl" 0.5
}
type_into() {
  tap "$1"
  xdotool key ctrl+a  # replaces what the practice row brought
  xdotool type --delay 30 "$2"
  sleep 0.3
}

wait_for_view OnboardingPage 600 || fail "no onboarding page after the sign-in of a new practice"
wait_for_view welcome_start_setup 600 || fail "the welcome page shows no \"Einrichtung starten\""
sleep 0.5
click_view welcome_start_setup || fail "\"Einrichtung starten\" has no logged place"
wait_for_view onboarding_step_privacy 600 || fail "no privacy step after \"Einrichtung starten\""
settle_step
LEFT=privacy
tap onboarding_primary  # "Zustimmen"

SEEN=""
for _ in $(seq 1 40); do
  if ! wait_for_step_change "$LEFT"; then
    # A click the busy program did not take (seen on a machine loaded by
    # builds): once more, after 20 s without another step.
    tap onboarding_primary
    wait_for_step_change "$LEFT" || fail "the wizard did not move on from the step $LEFT"
  fi
  settle_step
  STEP="$(current_step)"
  SEEN="$SEEN $STEP"
  case "$STEP" in
    practice)
      type_into onboarding_field_0 "Praxis am Markt"
      # A postal code of the address data: its one locality fills "Ort".
      type_into onboarding_field_3 "10115"
      sleep 1
      ;;
    salutation) tap onboarding_option_1 ;;
    billing | letterhead | homeVisits) tap onboarding_option_0 ;;
    noShowFee) tap onboarding_option_1 ;;
    duration) tap onboarding_option_3 ;;
    slotLength) tap onboarding_chip_0 ;;
    calendarOptions) tap onboarding_chip_0; tap onboarding_chip_2; tap onboarding_chip_4 ;;
    onlineBooking) tap onboarding_option_0; tap onboarding_chip_2 ;;
    pin)
      type_into onboarding_field_11 "583920"
      type_into onboarding_field_12 "583920"
      keep_shot onboarding_setup_pin
      ;;
    done) break ;;
  esac
  LEFT="$STEP"
  case "$STEP" in
    practice | salutation | billing | letterhead | homeVisits | noShowFee | duration | slotLength | \
      calendarOptions | onlineBooking | pin)
      keep_shot "onboarding_setup_$STEP"
      tap onboarding_primary ;;
    *) tap onboarding_skip ;;  # a step without a view of its own yet
  esac
done
[ "$STEP" = done ] || fail "no summary after the steps:$SEEN"
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_setup_summary.png"
for want in practice salutation billing noShowFee letterhead duration slotLength calendarOptions homeVisits onlineBooking pin; do
  grep -qw "$want" <<<"$SEEN" || fail "the step $want was not shown (steps:$SEEN)"
done

# "Jetzt loslegen": the wizard goes at once, the run writes in the background.
PAGES_GONE_BEFORE="$(grep -c 'Marked onboarding completed' "$WORK/app.log")"
click_view onboarding_primary || fail "\"Jetzt loslegen\" has no logged place"
for _ in $(seq 1 600); do
  [ "$(grep -c 'Marked onboarding completed' "$WORK/app.log")" -gt "$PAGES_GONE_BEFORE" ] && break
  sleep 0.1
done
grep -q "Marked onboarding completed" "$WORK/app.log" || fail "the practice was not marked as set up ($(tail -5 "$WORK/app.log"))"
grep -q "Updated practice data for office .*: name, zip, federal_state, city" "$WORK/app.log" ||
  fail "the practice data were not written with the city of the postal code ($(grep "practice data" "$WORK/app.log"))"
if grep -q "Onboarding-Schritt" "$WORK/app.log"; then
  fail "a step was not saved: $(grep "Onboarding-Schritt" "$WORK/app.log" | head -3)"
fi
grep -q "583920" "$WORK/app.log" && fail "the PIN was written to the log"
sleep 1
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT/onboarding_setup_after.png"
echo "onboarding_setup_window: ok"

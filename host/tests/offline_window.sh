#!/usr/bin/env bash
# Window test of a page that writes while the practice's backend cannot be
# reached, in the real program under Xvfb: on the practice of
# calendar_practice_server --patient-page, Eva Meier's page is opened from
# the patients list (a page over the main scaffold), then the backend ends:
#  - the page shows the bar "Keine Verbindung: Offlinemodus" at its top (in
#    the error colour, as the calendar's areas do);
#  - "Bearbeiten", a new phone number and "Speichern": the error toast says
#    that the server cannot be reached.
# Exit 0 when all holds.
# Usage: offline_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the page with its bar is kept there and
# the failed save beside it as <file>-save.png; with
# TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# Clicks go to fixed places of the 1280 × 720 window.
set -uo pipefail

TOLVANE="${1:?usage: offline_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: offline_window.sh <tolvane> <calendar_practice_server>}"
NAME=offline_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
SERVER_PID="${EXTRA_PIDS##* }"
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# The red pixels of the band at the window's top, left of the caption
# buttons, where the bar stands.
bar_pixels() { red_pixels 80 2 900 20; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views

click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3  # Eva Meier
wait_for_view patientHeaderCard 50 || fail "Eva Meier's page shows no header card"
sleep 1
BEFORE="$(bar_pixels)"
[ "${BEFORE:-1}" -lt 200 ] || fail "the page shows a red bar while online ($BEFORE pixels)"

# ---- The backend goes: the connectivity check (every 15 s) finds it gone.
kill "$SERVER_PID" 2>/dev/null
wait "$SERVER_PID" 2>/dev/null
BAR=0
for _ in $(seq 1 90); do
  BAR="$(bar_pixels)"
  [ "${BAR:-0}" -gt 5000 ] && break
  kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended after its backend went"
  sleep 0.5
done
keep ""
[ "${BAR:-0}" -gt 5000 ] || fail "the patient's page shows no offline bar ($BAR red pixels at its top)"
# The bar's height: the rows down from the top whose middle is red.
BAR_HEIGHT=0
for y in $(seq 0 60); do
  shade="$(pixel $((X + 400)) $((Y + y)))"
  r=$((16#${shade:0:2})); g=$((16#${shade:2:2})); b=$((16#${shade:4:2}))
  if [ "$r" -gt 150 ] && [ "$g" -lt 110 ] && [ "$b" -lt 110 ]; then BAR_HEIGHT=$((y + 1)); elif [ "$BAR_HEIGHT" -gt 0 ]; then break; fi
done
[ "$BAR_HEIGHT" -gt 10 ] || fail "the offline bar has no height ($BAR_HEIGHT)"

# ---- A save offline says why it failed.
click 1180 680 2.5  # "Bearbeiten"
click 600 $((351 + BAR_HEIGHT)) 0.5  # "Telefonnummer", below the bar
xdotool key ctrl+a
xdotool type --delay 30 0301112244
sleep 0.5
click 1185 680 1  # "Speichern"
expect_logged "Grund: Der Server ist gerade nicht erreichbar." \
  "the failed save did not say that the server cannot be reached" 30
screenshot
keep -save
expect_running "after the failed save"
echo "offline_window: ok (bar $BAR pixels, $BAR_HEIGHT high)"

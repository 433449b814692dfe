#!/usr/bin/env bash
# Window test of a practice's second device: the real program under Xvfb,
# on a fresh data folder with a key of its own, signs in to a practice whose
# patients another device wrote (their names encrypted under the practice's
# key). It receives the practice's key at sign-in, its first load reads
# every table, and the patients list opens Eva Meier's page. Then a device
# of a practice from before practices had keys, whose data another device
# wrote under its own key: the window says why nothing can be read and
# offers "Praxisschlüssel laden" instead of an empty practice.
# Exit 0 when all holds.
# Usage: second_device_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the patient's page is kept there, the list
# as <file>-list.png and the unreadable practice as <file>-unreadable.png.
set -uo pipefail

TOLVANE="${1:?usage: second_device_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: second_device_window.sh <tolvane> <calendar_practice_server>}"
NAME=second_device_window
. "$(dirname "$0")/window_test_lib.sh"

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

start_practice_server "$SERVER" --patient-page --sealed-patients
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
grep -q "Praxisschluessel geladen" "$WORK/app.log" || fail "the device did not receive the practice's key"
if grep -q "encrypted field" "$WORK/app.log"; then
  fail "rows stayed unreadable: $(grep -m1 'encrypted field' "$WORK/app.log")"
fi
grep -q "Tabellen fehlgeschlagen" "$WORK/app.log" && fail "tables failed: $(grep -m1 'Tabellen fehlgeschlagen' "$WORK/app.log")"
settle_views
# An empty list would open no page: the first row is Eva Meier.
click_until_view PatientsRoute 47 111 2
wait_for_paint
screenshot
keep -list
click_until_view PatientDetailRoute 224 316 3
wait_for_view patientHeaderCard 50 || fail "the patient page shows no header card"
wait_for_paint
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
close_and_expect_clean_exit

# ---- A practice from before practices had keys, written under another
# device's own key: this device cannot read it and says so.
kill "${EXTRA_PIDS##* }" 2>/dev/null
exec 3>&-
rm -f "$WORK/server.in" "$WORK/server.out"
rm -rf "$XDG_DATA_HOME/Tolvane"
start_practice_server "$SERVER" --patient-page --sealed-patients --before-practice-keys
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link
wait_for_view PracticeKeyGate 300 || fail "the unreadable practice is not told"
wait_for_paint
screenshot
keep -unreadable
grep -q "Praxisdaten mit keinem bekannten Schluessel lesbar" "$WORK/app.log" || fail "the device's log does not say why"
grep -q "Initial load completed" "$WORK/app.log" && fail "an unreadable practice was loaded as an empty one"
close_and_expect_clean_exit

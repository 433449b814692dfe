#!/usr/bin/env bash
# Window test of the "KI-Scanner": the real program under Xvfb signs in to
# a practice, F6 opens the dialog with the privacy notice (red box) and its
# tabs, opening on "Scannen" (no camera here). The card tab's "Karte
# einlesen" finds no reader and the dialog stays open; the upload tab's
# file dialog takes a picture, which shows under the analysis overlay; this
# backend has no AI reading, so the picture is read on the device, which
# finds no prescription in it and says so, and the dialog closes. Exit 0
# when all holds.
# Usage: capture_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the dialog's screenshot is kept there,
# the others beside it as <file>-card.png and -analysing.png.
set -uo pipefail

TOLVANE="${1:?usage: capture_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: capture_window.sh <tolvane> <calendar_practice_server>}"
NAME=capture_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 800" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Waits until the program's log holds the text $1 (15 s), else fails with $2.
expect_log() {
  for _ in $(seq 1 150); do
    grep -qF "$1" "$WORK/app.log" && return 0
    sleep 0.1
  done
  fail "$2"
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
wait_for_paint
xdotool key F6
wait_for_view ai_scanner 100 || fail "F6 opened no KI-Scanner"
wait_for_view capture_scanner_tab 100 || fail "the dialog does not open on \"Scannen\" without a camera"
sleep 1
screenshot
keep ""
view_geometry capture_privacy_notice || fail "no privacy notice above the tabs"
RED="$(red_pixels "$VX" "$VY" "$VW" "$VH")"
[ "${RED:-0}" -gt $((VW * VH / 2)) ] || fail "the privacy notice is not the red box ($RED red pixels)"

# "Karte" is the third of four tabs.
view_geometry capture_tab_bar || fail "no tab bar"
click $((VX + VW * 5 / 8)) $((VY + VH / 2)) 1
wait_for_view capture_card_tab 50 || fail "the tab \"Karte\" did not open"
settle_views
view_geometry capture_card_tab_button || fail "no button \"Karte einlesen\""
click $((VX + VW / 2)) $((VY + VH / 2)) 1
expect_log "Kartenleser: CardReaderException(" "\"Karte einlesen\" read nothing"
sleep 1
screenshot
keep -card
grep -q '"object":"ai_scanner"' "$WORK/views.jsonl" || fail "the dialog went away"

# "Hochladen": the file dialog takes the path of a picture.
convert -size 600x400 xc:white -fill black -draw "rectangle 60,60 540,120" "$WORK/rezept.png" ||
  fail "no picture to upload"
view_geometry capture_tab_bar || fail "no tab bar"
click $((VX + VW * 7 / 8)) $((VY + VH / 2)) 1
wait_for_view capture_upload_tab 50 || fail "the tab \"Hochladen\" did not open"
settle_views
view_geometry capture_upload_tab_button || fail "no button \"Datei auswählen\""
click $((VX + VW / 2)) $((VY + VH / 2)) 1
sleep 2
xdotool type --delay 20 "$WORK/rezept.png"
xdotool key Return
wait_for_view capture_analysis 100 || fail "the picture was not taken for analysis"
screenshot
keep -analysing
expect_log "Die Texterkennung auf dem Gerät hat kein Rezept erkannt" \
  "the analysis did not end with the device reading's answer"
grep -qF "Scan fehlgeschlagen." "$WORK/app.log" && fail "the scan failed instead of being read on the device"
close_and_expect_clean_exit

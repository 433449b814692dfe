#!/usr/bin/env bash
# Window test of the capture entries on a machine without camera or
# scanner: the real program under Xvfb signs in to a practice with Eva
# Meier and opens her page. The header's photo dialog offers
# "Fotografieren", whose camera dialog says "Keine Kamera gefunden." and
# offers the picture file instead; the media tab's "Hinzufügen" offers
# "Fotografieren", "Filmen" and "Scannen", each opening its dialog in the
# state without a device (no camera: the text and the file instead; the
# scanner tab: its search or the scanners it found). Escape closes each
# dialog. The appointment page's "Filmen" opens the recording dialog in
# its no-camera state too; the program ends cleanly. Exit 0 when all holds.
# Usage: capture_entries_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the camera dialog of the media tab is kept
# there, the others beside it as <file>-header.png, -film.png, -scan.png,
# -appointment.png;
# with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every step.
set -uo pipefail

TOLVANE="${1:?usage: capture_entries_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: capture_entries_window.sh <tolvane> <calendar_practice_server>}"
NAME=capture_entries_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
step() { screenshot; [ -n "${TOLVANE_WINDOW_STEPS:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_STEPS/$1.png"; }
# Counts the view log's lines naming `object`.
seen() { grep -c "\"object\":\"$1\"" "$WORK/views.jsonl" 2>/dev/null || true; }
# Waits until the view log names `object` more often than `count` (10 s).
wait_for_more() {
  for _ in $(seq 1 100); do
    [ "$(seen "$1")" -gt "$2" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for $1"
    sleep 0.1
  done
  return 1
}

open_first_patient_page
step page

# ---- the header's photo: its dialog, "Fotografieren", no camera.
# The page builds its header card anew as the patient's lists come in (the
# view log names it twice), and a click on the card it replaces is lost:
# click until the dialog's round photo stands where the contact card was
# blank.
settle_views
view_geometry patientHeaderCard || fail "no header card"
click_until_change $((VX + 16 + 32)) $((VY + VH / 2)) 704 309 "the header's photo opened no photo dialog"
step photo-dialog
errors="$(seen capture_camera_error)"
click "${PHOTO_TAKE_X:-496}" "${PHOTO_TAKE_Y:-530}" 1
wait_for_more capture_camera_error "$errors" || fail "\"Fotografieren\" of the photo dialog opened no camera dialog"
wait_for_view capture_camera_pick_instead 50 || fail "the camera dialog offers no picture file without a camera"
sleep 1
step header-camera
keep -header
xdotool key Escape
sleep 1

# ---- the media tab's "Hinzufügen": Fotografieren, Filmen, Hochladen,
# Scannen.
click_until_view patient_images_1 1035 92 3
wait_for_view mediaAddButton 50 || fail "the media tab offers no \"Hinzufügen\""
view_geometry mediaAddButton
ADD_X=$((VX + VW / 2)) ADD_Y=$((VY + VH / 2))

dialogs="$(seen media_capture_dialog)"
errors="$(seen capture_camera_error)"
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Return
wait_for_more media_capture_dialog "$dialogs" || fail "\"Fotografieren\" opened no capture dialog"
wait_for_more capture_camera_error "$errors" || fail "the capture dialog does not open on the camera"
sleep 1
step media-camera
keep ""
xdotool key Escape
sleep 1

films="$(seen capture_video_message)"
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Down Return
wait_for_more capture_video_message "$films" || fail "\"Filmen\" opened no recording dialog"
wait_for_view capture_video_pick_instead 50 || fail "the recording dialog offers no video file without a camera"
sleep 1
step media-film
keep -film
xdotool key Escape
sleep 1

dialogs="$(seen media_capture_dialog)"
scanners="$(seen capture_scanner_tab)"
click "$ADD_X" "$ADD_Y" 1
xdotool key Down Down Down Down Return
wait_for_more media_capture_dialog "$dialogs" || fail "\"Scannen\" opened no capture dialog"
wait_for_more capture_scanner_tab "$scanners" || fail "the capture dialog does not open on the scanner"
sleep 2
step media-scan
keep -scan
xdotool key Escape
sleep 1

# ---- the appointment page's "Filmen": from "Rezepte / Termine" › "Termine"
# the appointment, its tab "Bilder / Videos", the bar's "Filmen".
click 740 92 2
click 191 167 2
click_until_view AppointmentDetailRoute 200 293 3
sleep 1
click 1133 90 2
films="$(seen capture_video_message)"
click 834 680 1
wait_for_more capture_video_message "$films" || fail "the appointment page's \"Filmen\" opened no recording dialog"
wait_for_view capture_video_pick_instead 50 || fail "the appointment's recording dialog offers no video file"
sleep 1
step appointment-film
keep -appointment
xdotool key Escape
sleep 1

close_and_expect_clean_exit
echo "$NAME: ok"

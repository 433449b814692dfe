#!/usr/bin/env bash
# Window test of a patient's videos: the real program under Xvfb signs in to
# a practice with Eva Meier, opens her tab "Bilder / Videos / Dokumente" and
# adds through "Hinzufügen" › "Hochladen" a short WebM, a short MP4 and an MP4
# cut off halfway (all made here with ffmpeg); a file of random bytes named
# .mp4 is refused with a message and not stored. Each video is opened in the
# viewer and played; after its end (or where the cut file stops), after a
# seek, a pause and when the viewer closes, the window must answer the next
# input: the viewer's next video, or the tab again, shows in the view log.
# Exit 0 when all holds.
# Usage: media_player_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of the last video at its
# end is kept there, the cut video's as <file>-cut.png.
set -uo pipefail

TOLVANE="${1:?usage: media_player_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: media_player_window.sh <tolvane> <calendar_practice_server>}"
NAME=media_player_window
. "$(dirname "$0")/window_test_lib.sh"
command -v ffmpeg >/dev/null || fail "ffmpeg is missing (scripts/install-deps)"

# Red pictures, so that the viewer's white play symbol (shown while a video
# does not play) stands out in the middle of the player.
make_video() {
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=red:s=640x480:r=25:d=$1" "${@:3}" "$WORK/$2" ||
    fail "ffmpeg could not make $2"
}
# The WebM is larger than the decoder's read buffer (1.6 MB of noise on
# red): seeking in it at its end reads its source again.
make_video 3 Gang.webm -vf noise=alls=60:allf=t -c:v libvpx -b:v 4M -deadline realtime -cpu-used 8
make_video 2 Knie.mp4 -c:v libx264 -pix_fmt yuv420p
make_video 6 Lang.mp4 -c:v libx264 -pix_fmt yuv420p -g 5 -movflags +faststart
head -c $(($(stat -c %s "$WORK/Lang.mp4") / 2)) "$WORK/Lang.mp4" >"$WORK/Abbruch.mp4"
head -c 4096 /dev/urandom >"$WORK/Zufall.mp4"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

open_first_patient_page
click_until_view patient_images_1 1035 92 3
wait_for_paint
expect_media "MEDIA 0 0 FILES 0" "the practice has media before any was added"

# ---- "Hinzufügen" › "Hochladen": three videos stored, random bytes refused.
wait_for_view mediaAddButton 50 || fail "the media tab offers no \"Hinzufügen\""
view_geometry mediaAddButton
ADD_X=$((VX + VW / 2)) ADD_Y=$((VY + VH / 2))
add_video() {
  click "$ADD_X" "$ADD_Y" 1
  xdotool key Down Down Down Return
  pick_file "$WORK/$1"
}
add_video Gang.webm
expect_media "MEDIA 1 0 FILES 1" "the WebM video was not stored"
add_video Knie.mp4
expect_media "MEDIA 2 0 FILES 2" "the MP4 video was not stored"
add_video Abbruch.mp4
expect_media "MEDIA 3 0 FILES 3" "the cut-off MP4 video was not stored"
settle_views

# White pixels in the middle 60 × 60 of the player: the play symbol, shown
# while the video does not play.
play_symbol() {
  view_geometry viewer-video
  screenshot
  convert "$WORK/shot.png" -crop "60x60+$((X + VX + VW / 2 - 30))+$((Y + VY + VH / 2 - 30))" +repage -depth 8 txt:- 2>/dev/null |
    grep -c -i -E "#F[0-9A-F]F[0-9A-F]F[0-9A-F]"
}
# Waits until the player shows (1) or no longer shows (0) its play symbol.
wait_for_symbol() {
  local pixels
  for _ in $(seq 1 50); do
    pixels="$(play_symbol)"
    if [ "$1" = 1 ]; then [ "${pixels:-0}" -gt 30 ] && return 0; else [ "${pixels:-0}" -le 30 ] && return 0; fi
    sleep 0.2
  done
  return 1
}
# The window answers when the view log names $1 once more than $2 times
# within five seconds of the input.
expect_answer() {
  for _ in $(seq 1 50); do
    [ "$(views_of "$1")" -gt "$2" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended: $3"
    sleep 0.1
  done
  fail "the window did not answer: $3"
}
# Plays the shown video from its middle: waits for its controls, clicks
# the picture and waits until it no longer plays.
play_to_end() {
  local players="$1"
  for _ in $(seq 1 100); do [ "$(views_of video-bar)" -gt "$players" ] && break; sleep 0.1; done
  [ "$(views_of video-bar)" -gt "$players" ] || fail "$2 was not ready to play"
  view_geometry viewer-video
  click $((VX + VW / 2)) $((VY + VH / 2)) 0.3
  wait_for_symbol 0 || fail "$2 did not start playing"
  wait_for_symbol 1 || fail "$2 did not come to its end"
}

# ---- the tiles, newest first: the cut video, the MP4, the WebM.
view_geometry mediaTiles || fail "the media tab shows no tiles"
TILES_X="$VX" TILES_Y="$VY"
PLAYERS="$(views_of viewer-video)"
BARS="$(views_of video-bar)"
pointer_to $((X + TILES_X + 84)) $((Y + TILES_Y + 40))
xdotool click --repeat 2 --delay 120 1
wait_for_view PatientImageViewerRoute 50 || fail "a double click on the tile did not open the viewer"
expect_answer viewer-video "$PLAYERS" "the viewer showed no player for the cut video"
# The cut file plays as far as it holds (or tells that it cannot be played).
sleep 2
view_geometry viewer-video
click $((VX + VW / 2)) $((VY + VH / 2)) 4
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}-cut.png"
PLAYERS="$(views_of viewer-video)"
BARS="$(views_of video-bar)"
xdotool key Right
expect_answer viewer-video "$PLAYERS" "after the cut video stopped, the next video did not open"

# ---- the MP4 to its end, then a seek on its bar.
play_to_end "$BARS" "the MP4 video"
view_geometry video-progress 2>/dev/null
view_geometry video-bar
click $((VX + VW / 2)) $((VY + 35)) 0.5
expect_running "after the seek in the MP4 video"
PLAYERS="$(views_of viewer-video)"
BARS="$(views_of video-bar)"
xdotool key Right
expect_answer viewer-video "$PLAYERS" "after the MP4 video ended and was sought, the next video did not open"

# ---- the WebM to its end, played once more and paused, then the viewer closed.
play_to_end "$BARS" "the WebM video"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
view_geometry viewer-video
click $((VX + VW / 2)) $((VY + VH / 2)) 0.3
wait_for_symbol 0 || fail "the WebM video did not play again after its end"
click $((VX + VW / 2)) $((VY + VH / 2)) 0.3
wait_for_symbol 1 || fail "the WebM video did not pause"
TABS="$(views_of PatientDetailRoute)"
xdotool key Escape
expect_answer PatientDetailRoute "$TABS" "after the WebM video ended and paused, Escape did not lead back to the tab"
expect_running "after the videos"

# ---- random bytes named .mp4: refused, nothing stored.
settle_views
add_video Zufall.mp4
expect_logged "Die Datei ist kein Video, das sich abspielen lässt." "random bytes named .mp4 were not refused with a message"
expect_media "MEDIA 3 0 FILES 3" "random bytes named .mp4 were stored as a video"
close_and_expect_clean_exit
echo "media_player_window: ok (three videos played to their end, random bytes refused)"

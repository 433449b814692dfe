#!/usr/bin/env bash
# Window test of signing on the device: the real program under Xvfb signs
# in to the practice of calendar_practice_server --patient-page
# --questionnaire-pin, opens Eva Meier's page, "Fragebogen" → "In der App"
# and "Starten", which opens the signing page of her documents. Each
# document is signed in its own window size, 1280 × 800 and 1600 × 1000 in
# turn: the wheel scrolls the list to its end, which must stay there (the
# signature pad's card shows whole above the bottom bar); on the first
# document the place is typed key by key and must show every key; three
# strokes are drawn on the pad, and after each the page must stand where it
# stood (no jump to the top), and all three strokes must be on the pad.
# "Weiter" then goes on, and the last document's button saves: the backend
# holds every document's signature with its picture.
# Exit 0 when all holds.
# Usage: signing_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot of each signed document is
# kept as <file>-<n>.png.
set -uo pipefail

TOLVANE="${1:?usage: signing_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: signing_window.sh <tolvane> <calendar_practice_server>}"
NAME=signing_window
XVFB_SCREEN=1700x1100x24
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --questionnaire-pin
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1600 1000" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# The window's rectangle x y w h of the last screenshot as a digest.
digest_of() {
  convert "$WORK/shot.png" -crop "${3}x${4}+$((X + $1))+$((Y + $2))" +repage -depth 8 rgb:- | sha1sum | cut -c1-40
}
# Dark pixels (ink, text) in the window's rectangle x y w h of a new screenshot.
dark_pixels() { pixels_where "$1" "$2" "$3" "$4" '$3 < 70 && $4 < 70 && $5 < 70'; }
# Pixels of the fields' dark teal text on white in the rectangle x y w h of a new screenshot.
text_pixels() { pixels_where "$1" "$2" "$3" "$4" '$3 < 80 && $4 < 140 && $5 < 140'; }
resize_to() {
  xdotool windowsize --sync "$WID" "$1" "$2" || fail "the window could not be resized to $1 × $2"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  sleep 2
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 332 3
wait_for_paint
click_until_change 881 556 808 494 "\"Fragebogen\" did not open its choice"
click_until_view patient-form-overview 808 494 3   # "In der App"
click_until_view PatientDocumentsRoute 1516 960 3  # "Starten"
settle_views
# The practice's row may still come in after the page opened, and a
# document filled with it is a new version that starts at its top: the
# signing starts once the program's log has come to rest.
settle_file "$WORK/app.log" 2
expect_running "the signing page"

# Signs the open document in a window of $1 × $2; $3 names it in messages,
# $4 is 1 when the place is typed on it.
sign_document() {
  local w="$1" h="$2" doc="$3" place="$4"
  resize_to "$w" "$h"
  # The list to its end with the wheel, a notch at a time.
  pointer_to $((X + WIDTH / 2)) $((Y + HEIGHT / 2 - 100))
  for _ in $(seq 1 90); do xdotool click 5; sleep 0.05; done
  sleep 2
  # Scrolled to its end, the list's last card (place, pad) sits on the
  # bottom: the pad's writing line about 180 px above the window's edge,
  # the document's own signature box (which shows the strokes) above the
  # card; the text above that must stand still.
  local pad_y=$((HEIGHT - 205)) top_h=$((HEIGHT - 690))
  if [ "$place" = 1 ]; then
    click $((WIDTH / 2)) $((HEIGHT - 309)) 1
    xdotool type --delay 300 "B"
    sleep 1
    local first
    first="$(text_pixels 100 $((HEIGHT - 330)) 500 40)"
    xdotool type --delay 300 "erlin"
    sleep 1
    local all
    all="$(text_pixels 100 $((HEIGHT - 330)) 500 40)"
    [ "$first" -gt 0 ] && [ "$all" -gt $((first * 2)) ] || fail "$doc: the place field lost keys ($first dark pixels after \"B\", $all after \"Berlin\")"
    # The pad's card (teal) still stands above the field, not the document (white).
    [ "$(pixel $((X + WIDTH / 2)) $((Y + HEIGHT - 345)))" != ffffff ] || fail "$doc: the page moved while the place was typed"
  fi
  screenshot
  local before
  before="$(digest_of 60 120 $((WIDTH - 140)) "$top_h")"
  local n=0
  for x in $((WIDTH / 5)) $((WIDTH * 2 / 5)) $((WIDTH * 3 / 5)); do
    n=$((n + 1))
    xdotool mousemove --sync $((X + x)) $((Y + pad_y)) mousedown 1
    for k in $(seq 1 10); do
      xdotool mousemove --sync $((X + x + k * 18)) $((Y + pad_y + (k % 2) * 30))
      sleep 0.03
    done
    xdotool mouseup 1
    sleep 2
    screenshot
    [ "$(digest_of 60 120 $((WIDTH - 140)) "$top_h")" = "$before" ] ||
      fail "$doc at ${w} × ${h}: the page moved after stroke $n"
  done
  for x in $((WIDTH / 5)) $((WIDTH * 2 / 5)) $((WIDTH * 3 / 5)); do
    local ink
    ink="$(dark_pixels "$x" $((pad_y - 10)) 180 50)"
    [ "$ink" -gt 40 ] || fail "$doc at ${w} × ${h}: the stroke at x $x is not on the pad ($ink dark pixels)"
  done
  screenshot
  keep "-$doc"
  expect_running "$doc"
}

# "Weiter" at the bottom right, pressed once it is enabled (filled white):
# the signature's check may still run on a busy machine.
press_next() {
  for _ in $(seq 1 60); do
    if [ "$(pixels_where $((WIDTH - 140)) $((HEIGHT - 55)) 120 30 '$3 > 245 && $4 > 245 && $5 > 245')" -gt 300 ]; then
      click $((WIDTH - 90)) $((HEIGHT - 40)) 3
      return 0
    fi
    sleep 0.5
  done
  fail "$1: \"Weiter\" did not become enabled"
}

sign_document 1280 800 1 1
press_next 1
sign_document 1600 1000 2 0
press_next 2
sign_document 1280 800 3 0
press_next 3   # the last document's "Weiter" saves

SIGNED=""
for _ in $(seq 1 75); do
  echo SIGNATURES >&3
  sleep 0.2
  SIGNED="$(grep '^SIGNATURES ' "$WORK/server.out" | tail -1)"
  [ "$(tr ',' '\n' <<<"${SIGNED#SIGNATURES }" | grep -c ':picture')" -ge 3 ] && break
done
[ "$(tr ',' '\n' <<<"${SIGNED#SIGNATURES }" | grep -c ':picture')" -ge 3 ] ||
  fail "the backend does not hold the three signatures (${SIGNED:-no answer})"
expect_running "saving the signatures"
echo "signing_window: ok ($SIGNED)"

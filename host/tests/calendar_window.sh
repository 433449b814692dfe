#!/usr/bin/env bash
# Window test of the calendar: a backend with a small practice (three
# therapists, working hours, an absence, a meeting, a week of
# appointments), the real program under Xvfb signed in through a login
# link, and a screenshot that must show the calendar page with the first
# therapist's tiles in their colour. Exit 0 when all holds.
# Usage: calendar_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: calendar_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: calendar_window.sh <tolvane> <calendar_practice_server>}"
NAME=calendar_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL TILE ENDED <<<"$READY"
TILE="${TILE#\#}"
ENDED="${ENDED#\#}"
export TOLVANE_FIRST_FRAME_PNG="$WORK/first-frame.png"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
grep '"object":"CalendarRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::CalendarScreen"' ||
  fail "the page of CalendarRoute is not the CalendarScreen ($(grep CalendarRoute "$WORK/views.jsonl" | head -1))"
[ "$(xdotool getwindowname "$WID")" = "Tolvane" ] || fail "the window title is $(xdotool getwindowname "$WID")"

# The first therapist's tiles, planned or already over, once the first load
# has arrived: in the calendar's grid, right of the side panel (whose
# therapist chips have the tiles' colour).
rgb_of() { echo "$((16#${1:0:2})) $((16#${1:2:2})) $((16#${1:4:2}))"; }
TILE_RGB="$(rgb_of "$TILE")"
ENDED_RGB="$(rgb_of "$ENDED")"
count_tiles() {
  shot_rgb $((WIDTH - 420)) "$HEIGHT" $((X + 420)) "$Y" |
    awk -v tile="$TILE_RGB" -v ended="$ENDED_RGB" '{ c = $1 " " $2 " " $3 } c == tile || c == ended { n++ } END { print n + 0 }'
}
TILES=0
for _ in $(seq 1 120); do
  screenshot
  TILES="$(count_tiles)"
  [ "${TILES:-0}" -gt 400 ] && break
  sleep 0.5
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "${TILES:-0}" -gt 400 ] || fail "no tiles of the first therapist (#$TILE / #$ENDED): $TILES pixels"
# The calendar's first frame as the view log names it (the start-up
# benchmark's mark) is one with the tiles painted, saved by the program as it
# stood then (the window alone, its own coordinates). The first therapist's
# green by its kind, not its exact value: the first load's progress dims the
# window under its dialog.
for _ in $(seq 1 50); do [ -s "$WORK/first-frame.png" ] && break; sleep 0.1; done
grep -q '"object":"CalendarRoute","painted":true' "$WORK/views.jsonl" ||
  fail "the view log names no first frame of the calendar"
[ -s "$WORK/first-frame.png" ] || fail "the first frame of the calendar was not saved"
FIRST_TILES="$(convert "$WORK/first-frame.png" -crop "$((WIDTH - 420))x${HEIGHT}+420+0" +repage -depth 8 rgb:- 2>/dev/null |
  od -An -v -tu1 -w3 |
  awk '$2 > $1 + 60 && $2 > $3 + 25 { n++ } END { print n + 0 }')"
[ "${FIRST_TILES:-0}" -gt 400 ] || fail "the calendar's first frame shows no tiles ($FIRST_TILES pixels)"

# A swipe from an empty slot turns the page and settles on it: one to the
# earlier page and one back show the grid as it was, not two pages side by
# side where the first swipe's release was left unheard.
grid_crop() { convert "$WORK/shot.png" -crop "$((WIDTH - 440))x$((HEIGHT - 260))+$((X + 430))+$((Y + 220))" +repage "$1"; }
# The page's head (its week number, days and dates) is what tells the pages
# apart: the grid under it may stand at another hour after the swipes (a
# page made anew scrolls to the time of day), while two pages side by side
# show in the head as well.
head_crop() { convert "$WORK/shot.png" -crop "$((WIDTH - 440))x95+$((X + 430))+$((Y + 120))" +repage "$1"; }
# The centre of an empty place of the grid (no tile under a 24 px square),
# the lowest first: the page scrolls to the hour of the day, so a fixed
# point lies on a tile at some hours and the swipe would drag it.
empty_place() {
  local w=$((WIDTH * 17 / 100)) h=$((HEIGHT - 300)) x0=$((X + WIDTH * 45 / 100)) y0=$((Y + 260))
  screenshot
  shot_rgb "$w" "$h" "$x0" "$y0" | awk -v w="$w" -v h="$h" -v x0="$x0" -v y0="$y0" '
    { i = NR - 1; cx = int((i % w) / 24); cy = int(int(i / w) / 24)
      if ($1 < 200 || $2 < 200 || $3 < 200) dark[cx, cy] = 1 }
    END { for (cy = int(h / 24) - 1; cy >= 0; cy--) for (cx = 0; cx < int(w / 24); cx++)
            if (!((cx, cy) in dark)) { print x0 + cx * 24 + 12, y0 + cy * 24 + 12; exit } }'
}
swipe() {
  local from_x y step
  read -r from_x y <<<"$(empty_place)"
  [ -n "${y:-}" ] || fail "no empty place of the grid to swipe from"
  pointer_to "$from_x" "$y"
  xdotool mousedown 1
  for step in $(seq 1 20); do
    xdotool mousemove "$((from_x + $1 * step / 20))" "$y"
    sleep 0.02
  done
  xdotool mouseup 1
  pointer_to $((X + 200)) $((Y + HEIGHT - 40))
  sleep 1.5
}
# A picture of the grid once it stands still (rows that arrive late, the
# practice's settings, badges): two pictures a second apart alike.
still_grid() {
  local previous="$WORK/still-previous.png" diff
  screenshot
  grid_crop "$previous"
  for _ in $(seq 1 20); do
    sleep 1
    screenshot
    grid_crop "$1"
    diff="$(compare -metric AE "$previous" "$1" null: 2>&1 | cut -d' ' -f1)"
    [ "${diff:-1}" -lt 50 ] && return 0
    cp "$1" "$previous"
  done
}
pointer_to $((X + 200)) $((Y + HEIGHT - 40))
still_grid "$WORK/before-swipe.png"
head_crop "$WORK/before-swipe-head.png"
swipe 420
still_grid "$WORK/swiped.png"
head_crop "$WORK/swiped-head.png"
swipe -420
still_grid "$WORK/swiped-back.png"
head_crop "$WORK/swiped-back-head.png"
[ "$(compare -metric AE "$WORK/before-swipe-head.png" "$WORK/swiped-head.png" null: 2>&1 | cut -d' ' -f1)" != 0 ] ||
  fail "a swipe to the right left the calendar on its page"
DIFF="$(compare -metric AE "$WORK/before-swipe-head.png" "$WORK/swiped-back-head.png" null: 2>&1 | cut -d' ' -f1)"
[ "${DIFF:-1}" -lt 200 ] || fail "after a swipe there and back the grid is not the page it was ($DIFF pixels of its head differ)"
echo "calendar_window: ok ($TILES tile pixels)"

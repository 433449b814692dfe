#!/usr/bin/env bash
# Window test of the first working day's last step: the real program under
# Xvfb signs in to a new practice that holds one booked appointment, a
# double click on that tile opens the appointment's detail page, and the
# screenshot must show it with its "Termin" card where the page put it.
# Exit 0 when all holds.
# Usage: first_day_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: first_day_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: first_day_window.sh <tolvane> <calendar_practice_server>}"
NAME=first_day_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --first-day
read -r _ URL KEY EMAIL TILE ENDED <<<"$READY"
TILE="${TILE#\#}"
ENDED="${ENDED#\#}"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load

# The booked tile, planned or already over: the middle of its pixels in the
# calendar's grid (right of the side panel, whose therapist chips have the
# tile's colour), read from every fourth pixel (sampling keeps the colours
# exact); window coordinates.
GRID_LEFT=420
tile_centre() {
  convert "$WORK/shot.png" -crop "$((WIDTH - GRID_LEFT))x${HEIGHT}+$((X + GRID_LEFT))+${Y}" +repage -sample 25% \
    -depth 8 txt:- 2>/dev/null | grep -i -E "#(${TILE}|${ENDED})" | cut -d: -f1 |
    awk -F, -v left="$GRID_LEFT" \
      '{ xs[NR] = $1; ys[NR] = $2 } END { if (NR > 12) print left + 4 * xs[int(NR / 2)], 4 * ys[int(NR / 2)] }'
}
# The same place in two pictures a second apart: the first load has settled
# (nothing passing over the calendar while it arrives). The grid opens near
# the current time and the tile starts at the current hour, so it can lie
# just above what the grid shows at first: after five pictures without it
# the grid is scrolled up a little (two wheel steps over its middle).
find_tile() {
  CENTRE=""
  PREVIOUS=""
  for i in $(seq 1 120); do
    screenshot
    CENTRE="$(tile_centre)"
    [ -n "$CENTRE" ] && [ "$CENTRE" = "$PREVIOUS" ] && return 0
    if [ -z "$CENTRE" ] && [ $((i % 5)) -eq 0 ]; then
      pointer_to $((X + (GRID_LEFT + WIDTH) / 2)) $((Y + HEIGHT / 2))
      xdotool click 4 click 4
    fi
    PREVIOUS="$CENTRE"
    CENTRE=""
    sleep 1
  done
  fail "the booked appointment's tile (#$TILE / #$ENDED) is not in the calendar"
}
# Each table of the first load, and rows that arrive after it (the
# practice's own row, the mail templates), rebuild the calendar's tiles, and
# a tile rebuilt between the two clicks of a double click takes neither as a
# double click. So the double click waits for the end of the first load and
# until the program's log has been quiet for a second, and is made again at
# the tile's place (at most three times) when the detail page does not open.
OPENED=0
for _ in 1 2 3; do
  settle_file "$WORK/app.log" 1
  find_tile
  read -r CX CY <<<"$CENTRE"
  pointer_to $((X + CX)) $((Y + CY))
  xdotool click --repeat 2 --delay 80 1
  wait_for_view AppointmentDetailRoute 100 && { OPENED=1; break; }
done
[ "$OPENED" = 1 ] || fail "a double click on the tile did not open AppointmentDetailRoute"
[ "$(xdotool getwindowname "$WID")" = "Tolvane" ] || fail "the window title is $(xdotool getwindowname "$WID")"
# The "Termin" card at its newest logged place (window coordinates): the
# kit's white card surface inside, on its right half where no text runs,
# and the page's own background just left of the card. A busy machine may
# paint the page a while after it was logged as opened, so the picture is
# taken again (for at most 15 s) until the card's place shows its surface.
CARD_SURFACE=FFFFFF
for _ in $(seq 1 30); do
  screenshot
  CARD="$(grep '"object":"card_Termin"' "$WORK/views.jsonl" | tail -1)"
  [ -n "$CARD" ] || { sleep 0.5; continue; }
  KX="$(sed -E 's/.*"x":([0-9-]+).*/\1/' <<<"$CARD")"
  KY="$(sed -E 's/.*"y":([0-9-]+).*/\1/' <<<"$CARD")"
  KW="$(sed -E 's/.*"width":([0-9]+).*/\1/' <<<"$CARD")"
  KH="$(sed -E 's/.*"height":([0-9]+).*/\1/' <<<"$CARD")"
  INSIDE="$(pixel $((X + KX + KW - 24)) $((Y + KY + KH / 2)))"
  [ "$INSIDE" = "$CARD_SURFACE" ] && break
  sleep 0.5
done
[ -n "$CARD" ] || fail "the view log names no \"Termin\" card"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
OUTSIDE="$(pixel $((X + KX - 6)) $((Y + KY + KH / 2)))"
[ "$INSIDE" = "$CARD_SURFACE" ] ||
  fail "the \"Termin\" card at $KX,$KY ($KW x $KH) shows #$INSIDE, not its surface #$CARD_SURFACE"
[ "$OUTSIDE" != "$CARD_SURFACE" ] || fail "left of the \"Termin\" card is #$OUTSIDE as well: no card edge there"
echo "first_day_window: ok (tile at $CX,$CY, \"Termin\" card at $KX,$KY)"

#!/usr/bin/env bash
# Window test of the guide figure: the real program under Xvfb signed in
# through a login link; the screenshot must show Tol in the bottom-left
# corner of the calendar (the figure's teal body there); Tol dragged onto
# the side menu's "Termine" explains it in a bubble under the figure, and
# dropped on a calendar tile frames that tile.
# Exit 0 when all holds.
# Usage: guide_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the final screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: guide_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: guide_window.sh <tolvane> <calendar_practice_server>}"
NAME=guide_window
TOLVANE_WINDOW_HINTS=1
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL TILE ENDED _ <<<"$READY"
TILE="${TILE#\#}"
ENDED="${ENDED#\#}"
sign_in_by_link
wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"

# The figure rests on the side rail's centre line, above its lock button:
# its white eyes on the rail's teal are the only white there.
count_figure() {
  convert "$WORK/shot.png" -crop "96x80+$((X))+$((Y + HEIGHT - 200))" +repage -depth 8 txt:- 2>/dev/null |
    grep -c -i -E "#F[0-9A-F]F[0-9A-F]F[0-9A-F]"
}
PIXELS=0
for _ in $(seq 1 60); do
  screenshot
  PIXELS="$(count_figure)"
  [ "${PIXELS:-0}" -gt 20 ] && break
  sleep 0.5
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
[ "${PIXELS:-0}" -gt 20 ] || fail "no figure in the bottom-left corner: $PIXELS eye pixels"

# Drag-to-explain: the press on the figure's eyes, the tip of its head
# (about 29 above them) dropped on "Termine"; its bubble then covers the
# side menu below the figure.
EYES="$(convert "$WORK/shot.png" -crop "96x80+$((X))+$((Y + HEIGHT - 200))" +repage -depth 8 txt:- 2>/dev/null |
  grep -i -E "#F[0-9A-F]F[0-9A-F]F[0-9A-F]" | sed -E 's/^([0-9]+),([0-9]+):.*/\1 \2/' |
  awk '{ x += $1; y += $2; n++ } END { if (n) printf "%d %d", x / n, y / n }')"
read -r EX EY <<<"$EYES"
[ -n "${EY:-}" ] || fail "the figure's eyes were not found"
# A checksum of the window's rectangle x y w h in a new screenshot.
area_sum() {
  screenshot
  convert "$WORK/shot.png" -crop "${3}x${4}+$((X + $1))+$((Y + $2))" +repage rgb:- 2>/dev/null | md5sum
}
wait_for_first_load
settle_views
BEFORE="$(area_sum 30 120 240 50)"
xdotool mousemove --sync $((X + EX)) $((Y + HEIGHT - 200 + EY)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((X + EX + (52 - EX) * step / 6)) $((Y + HEIGHT - 200 + EY + (81 - HEIGHT + 200 - EY) * step / 6))
  sleep 0.1
done
xdotool mouseup 1
EXPLAINED=0
for _ in $(seq 1 20); do
  sleep 0.25
  [ "$(area_sum 30 120 240 50)" != "$BEFORE" ] && { EXPLAINED=1; break; }
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}-explained.png"
[ "$EXPLAINED" = 1 ] || fail "no explanation appeared after dropping Tol on \"Termine\""
expect_running "after the drop"

# Drag-to-explain on a calendar tile (painted, no control of its own):
# the bubble closed by Escape, Tol taken again in his middle where the view
# log places him, and his head dropped inside the first therapist's
# topmost tile; the frame around what he explained then stands on that tile.
rgb_of() { echo "$((16#${1:0:2})) $((16#${1:2:2})) $((16#${1:4:2}))"; }
xdotool key Escape
sleep 1
settle_views
screenshot
# The first pixel of the tile colour (planned or over) in the grid right
# of the side panel whose point 12 px right of and below it is one too: a
# tile the grid's scroll cuts to a thin strip under the day heads (at some
# hours of the day) is passed over for the next one.
TILE_AT="$(shot_rgb $((WIDTH - 420)) $((HEIGHT - 60)) $((X + 420)) $((Y + 60)) |
  awk -v w=$((WIDTH - 420)) -v tile="$(rgb_of "$TILE")" -v ended="$(rgb_of "$ENDED")" \
    '{ c = $1 " " $2 " " $3 } (c == tile || c == ended) { at[NR - 1] = 1; order[++n] = NR - 1 }
     END { for (i = 1; i <= n; i++) { p = order[i] + 12 * w + 12; if (p in at) { printf "%d %d", 420 + p % w, 60 + int(p / w); exit } } }')"
read -r TX TY <<<"$TILE_AT"
[ -n "${TY:-}" ] || fail "no tile of the first therapist to drop Tol on"
view_geometry tol_figure || fail "the view log does not place the figure"
GX=$((VX + VW / 2)) GY=$((VY + VH / 2))
# The head's tip, which explains, stands about a tenth of the figure below
# the top of its place: the pointer ends that far below the tile's point.
DOWN=$((GY - VY - VH / 10))
FRAMES="$(views_of tol_explained_frame)"
xdotool mousemove --sync $((X + GX)) $((Y + GY)) mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((X + GX + (TX - GX) * step / 6)) $((Y + GY + (TY + DOWN - GY) * step / 6))
  sleep 0.1
done
xdotool mouseup 1
for _ in $(seq 1 30); do
  [ "$(views_of tol_explained_frame)" -gt "$FRAMES" ] && break
  sleep 0.2
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && { screenshot; cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}-tile.png"; }
[ "$(views_of tol_explained_frame)" -gt "$FRAMES" ] || fail "dropping Tol on a calendar tile explained nothing"
view_geometry tol_explained_frame
[ "$TX" -ge "$VX" ] && [ "$TX" -le $((VX + VW)) ] && [ "$TY" -ge "$VY" ] && [ "$TY" -le $((VY + VH)) ] ||
  fail "the explained frame ($VX $VY $VW $VH) is not around the tile at $TX $TY"
[ "$VW" -lt $((WIDTH / 3)) ] || fail "the explained frame ($VW wide) holds more than the tile"
expect_running "after the drop on a tile"
echo "guide_window: ok ($PIXELS figure pixels, an explanation after the drop on a button and on a tile)"

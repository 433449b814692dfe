#!/usr/bin/env bash
# Window test of the guide figure on a page that moves it: the real program
# under Xvfb signs in to a practice with Eva Meier and opens her page at
# 1280 × 720 and its form ("Bearbeiten"); the window is then made
# 1600 × 1000 and moved to the corner, the figure moves to its
# new place, and where it stood before no second figure may stay drawn
# (the place it left is painted again with what lies there).
# Exit 0 when all holds.
# Usage: guide_resize_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot after the resize is kept there.
set -uo pipefail

TOLVANE="${1:?usage: guide_resize_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: guide_resize_window.sh <tolvane> <calendar_practice_server>}"
NAME=guide_resize_window
XVFB_SCREEN=1600x1000x24
# The figure walks to its new place, as it does for a user.
TOLVANE_REDUCE_MOTION=0
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link
open_first_patient_page
# "Bearbeiten": the form's fields move the figure up beside them.
click 1181 680 1
settle_views
sleep 1
view_geometry tol_figure || fail "the view log does not place the figure"
OX="$VX" OY="$VY" SIZE="$VW"

xdotool windowsize --sync "$WID" 1600 1000 || fail "the window could not be resized"
xdotool windowmove --sync "$WID" 0 0
eval "$(xdotool getwindowgeometry --shell "$WID")"
settle_views
sleep 1
view_geometry tol_figure
NX="$VX" NY="$VY"
[ "$NX $NY" != "$OX $OY" ] || fail "the figure stayed at $OX $OY in the larger window"
# Tol's eyes are the white on his face: where he stood before, none may
# be left, while his new place shows them.
eye_pixels() {
  convert "$WORK/shot.png" -crop "${SIZE}x${SIZE}+$((X + $1))+$((Y + $2))" +repage -depth 8 txt:- 2>/dev/null |
    grep -c -i -E "#F[0-9A-F]F[0-9A-F]F[0-9A-F]"
}
# His walk takes longer on a busy machine: looked at until he has arrived.
for _ in $(seq 1 20); do
  screenshot
  NOW="$(eye_pixels "$NX" "$NY")"
  [ "${NOW:-0}" -gt 40 ] && break
  sleep 0.5
done
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
BEFORE="$(eye_pixels "$OX" "$OY")"
[ "${NOW:-0}" -gt 40 ] || fail "no figure at its new place $NX $NY ($NOW eye pixels)"
[ "${BEFORE:-0}" -lt 20 ] || fail "a second figure stays drawn where Tol stood before the resize ($OX $OY: $BEFORE eye pixels)"
expect_running "after the resize"
echo "guide_resize_window: ok (the figure moved from $OX $OY to $NX $NY; $BEFORE eye pixels left at its old place)"

#!/usr/bin/env bash
# Window test of the profile's card "Hilfe-Figur Tol": the real program under
# Xvfb signs in, opens the profile from the side menu, chooses "Seltener"
# and switches "Ton bei Tipps" off; both land in the device's preference
# file, and after a restart the card shows them again.
# Exit 0 when all holds.
# Usage: profile_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the card after the restart is kept there,
# the card before it as <file>-before.png.
set -uo pipefail

TOLVANE="${1:?usage: profile_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: profile_window.sh <tolvane> <calendar_practice_server>}"
NAME=profile_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link
PREFS="$XDG_CONFIG_HOME/Tolvane/tolvane/preferences.ini"

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

# The profile lies in the side menu's "Mehr" sheet at this window size.
open_profile() {
  wait_for_view CalendarRoute 100 || fail "the calendar is not the area after $1"
  wait_for_first_load
  settle_views
  click 47 309 1.5  # "Mehr"
  click_until_view ProfileRoute 639 682 2  # "Profil" in the sheet
  wait_for_paint
  sleep 1
  locate_card
}

# The card's switches by their logged places; a card outside the page's
# visible part (below the bar, above the window's lower edge) is scrolled
# into it a notch at a time.
locate_card() {
  local turn button
  for turn in $(seq 1 20); do
    settle_views
    view_geometry tol_hint_sound_switch || fail "the card \"Hilfe-Figur Tol\" logs no sound switch"
    SX=$((VX + VW / 2)) SY=$((VY + VH / 2)) SB=$((VY + VH))
    view_geometry tol_hint_level_switch || fail "the card \"Hilfe-Figur Tol\" logs no level switch"
    LX=$VX LY=$VY LW=$VW LH=$VH
    if [ "$LY" -lt 140 ]; then
      button=4
    elif [ "$SB" -gt 600 ] || [ $((LY + LH)) -gt 600 ]; then
      button=5
    else
      return 0
    fi
    pointer_to $((X + 700)) $((Y + 400))
    xdotool click "$button"
    sleep 0.3
  done
  fail "the card \"Hilfe-Figur Tol\" could not be scrolled into the page's visible part"
}

open_profile "the sign-in"
screenshot
keep -before
# Three segments: "Normal", "Seltener", "Aus".
click $((LX + LW / 2)) $((LY + LH / 2)) 1  # "Seltener"
click "$SX" "$SY" 1  # "Ton bei Tipps"
grep -q '^tol_hint_level=rarely$' "$PREFS" || fail "the level is not stored: $(grep tol_hint "$PREFS")"
grep -q '^tol_hint_sound=false$' "$PREFS" || fail "the sound is not stored: $(grep tol_hint "$PREFS")"
close_and_expect_clean_exit

# ---- After a restart the card shows the stored choices.
TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window
xdotool windowsize --sync "$WID" 1280 720 || fail "the window could not be resized"
eval "$(xdotool getwindowgeometry --shell "$WID")"
open_profile "the restart"
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
# The selected segment is the white one: "Seltener" now, "Normal" not.
# Beside each segment's text, near its left edge.
[ "$(pixel $((X + LX + LW / 3 + 14)) $((Y + LY + LH / 2)) | tr A-F a-f)" = ffffff ] || fail "\"Seltener\" is not the selected segment after the restart"
[ "$(pixel $((X + LX + 14)) $((Y + LY + LH / 2)) | tr A-F a-f)" != ffffff ] || fail "\"Normal\" is still selected after the restart"
close_and_expect_clean_exit
echo "profile_window: ok"

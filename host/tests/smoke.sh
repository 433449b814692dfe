#!/usr/bin/env bash
# Smoke test of the real program: starts `tolvane` under Xvfb with
# temporary HOME and XDG folders and the clock zone of New York (the program
# takes the practice's, Berlin's), waits for its window, checks a screenshot
# (the login card in the middle of the teal surface, white caption glyphs at
# the top right),
# checks that a signed-out start shows the page of LoginRoute (the view log),
# hands a sign-in link over from a second start, and closes the window with
# the caption's close button. Exit 0 when all holds.
set -uo pipefail

TOLVANE="${1:?usage: smoke.sh <path to tolvane>}"
NAME=smoke
. "$(dirname "$0")/window_test_lib.sh"

# The device's clock in New York: the program keeps the practice's time.
TZ=America/New_York "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!

wait_for_window
grep -q "Die Uhr dieses Rechners geht nach America/New_York; das Programm rechnet in der Zeit der Praxis (Europe/Berlin)." \
  "$WORK/app.log" || fail "the program did not take the practice's time zone"
# Signed out, the root navigator shows the page of LoginRoute.
wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
grep '"object":"LoginRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::access::LoginPage"' ||
  fail "the page of LoginRoute is not the LoginPage"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 720 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 1280x720"

wait_for_paint

# The login page's card sits in the middle; the surface shows beside it.
SURFACE="$(pixel $((X + 100)) $((Y + HEIGHT / 2)))"
[ "$SURFACE" = "06675F" ] || fail "surface colour is #$SURFACE, expected #06675F"
CARD="$(pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))"
[ "$CARD" != "06675F" ] || fail "no login card in the middle of the window"

# The caption buttons: 46 px each at the right end of the top 32 px; the
# close glyph's diagonals cross in the middle of the last one.
white_near() {  # x y: a white pixel in the 3x3 block around it
  local dx dy p
  for dx in -1 0 1; do for dy in -1 0 1; do
    p="$(pixel $(($1 + dx)) $(($2 + dy)))"
    case "$p" in F[A-F]F[A-F]F[A-F]|FFFFFF|E[0-9A-F]E[0-9A-F]E[0-9A-F]) return 0;; esac
  done; done
  return 1
}
CLOSE_X=$((X + WIDTH - 23)); CLOSE_Y=$((Y + 16))
white_near "$CLOSE_X" "$CLOSE_Y" || fail "no white close glyph at the top right"
# The maximise square's left side, 5 px left of its button's middle.
white_near $((X + WIDTH - 46 - 23 - 5)) $((Y + 16)) || fail "no white maximise glyph"
# The drag area left of the buttons stays the surface.
[ "$(pixel $((X + WIDTH - 138 - 80)) $((Y + 16)))" = "06675F" ] || fail "the drag area is not the surface"

# A second start with a link hands it over and ends at once, without a window.
"$TOLVANE" "de.velmor.praxis://login-callback?code=smoke" >"$WORK/second.log" 2>&1
SECOND=$?
[ "$SECOND" -eq 0 ] || fail "the second start ended with $SECOND"
COUNT="$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | wc -l)"
[ "$COUNT" -eq 1 ] || fail "$COUNT windows named Tolvane after the second start"
grep -q "code=smoke" "$WORK/app.log" && fail "the link's query reached the log"

# Close through the caption's close button.
xdotool mousemove --sync "$CLOSE_X" "$CLOSE_Y" click 1
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP_PID" 2>/dev/null; then fail "tolvane still runs after the close button"; fi
wait "$APP_PID"; CODE=$?
APP_PID=""
[ "$CODE" -eq 0 ] || fail "tolvane ended with $CODE"
echo "smoke: ok"

#!/usr/bin/env bash
# Smoke test of the real program: starts `tolvane` under Xvfb with
# temporary HOME and XDG folders, waits for its window, checks a screenshot
# (the login card in the middle of the teal surface, white caption glyphs at
# the top right),
# checks that a signed-out start shows the page of LoginRoute (the view log),
# hands a sign-in link over from a second start, and closes the window with
# the caption's close button. Exit 0 when all holds.
set -uo pipefail

TOLVANE="${1:?usage: smoke.sh <path to tolvane>}"
for tool in Xvfb xdotool import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "smoke: $tool is missing (scripts/install-deps)"; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "smoke: FAIL: $*"; [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log"; exit 1; }

# A free display number.
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUM=$n; break; fi
done
Xvfb ":$DISPLAY_NUM" -screen 0 1600x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"

mkdir -p "$WORK/home" "$WORK/data" "$WORK/config" "$WORK/cache" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" \
  XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime" TOLVANE_SECURE_STORE=file \
  QT_QPA_PLATFORM=xcb TOLVANE_VIEW_LOG="$WORK/views.jsonl"
unset TOLVANE_BACKEND_URL TOLVANE_BACKEND_KEY WAYLAND_DISPLAY

"$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# The window named "Tolvane", once it is mapped and its view is shown.
WID=""
for _ in $(seq 1 300); do
  WID="$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -1)"
  [ -n "$WID" ] && grep -q '"ShellApp"' "$WORK/views.jsonl" 2>/dev/null && break
  kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended before its window appeared"
  sleep 0.1
done
[ -n "$WID" ] || fail "no window named Tolvane"
grep -q '"ShellApp"' "$WORK/views.jsonl" 2>/dev/null || fail "the application view was not shown"
# Signed out, the root navigator shows the page of LoginRoute.
for _ in $(seq 1 50); do grep -q '"object":"LoginRoute"' "$WORK/views.jsonl" 2>/dev/null && break; sleep 0.1; done
grep -q '"object":"LoginRoute"' "$WORK/views.jsonl" 2>/dev/null || fail "the signed-out start does not show LoginRoute"
grep '"object":"LoginRoute"' "$WORK/views.jsonl" | grep -q '"class":"tolvane::access::LoginPage"' ||
  fail "the page of LoginRoute is not the LoginPage"
eval "$(xdotool getwindowgeometry --shell "$WID")"  # WIDTH HEIGHT X Y
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 720 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 1280x720"

pixel() { convert "$WORK/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6; }
# The first frames may take a while to reach the X server on a busy
# machine: take screenshots until the window is painted (more than one
# colour in it), for up to 15 s.
COLOURS=0
for _ in $(seq 1 60); do
  import -window root "$WORK/shot.png" || fail "no screenshot"
  COLOURS="$(convert "$WORK/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -unique-colors -format '%w' info:)"
  [ "${COLOURS:-0}" -gt 1 ] && break
  sleep 0.25
done
[ "${COLOURS:-0}" -gt 1 ] || fail "the window is blank"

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

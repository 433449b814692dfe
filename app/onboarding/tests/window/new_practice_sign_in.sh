# Shared by the onboarding window tests, sourced after window_test_lib.sh
# with TOLVANE and SERVER set (SERVER_ARGS: the server's arguments): starts
# the backend of a practice just registered and the real program, signs in
# through a login link at a window of 1280 × 900, and offers click_view.

mkfifo "$WORK/server.in"
exec 3<>"$WORK/server.in"
"$SERVER" ${SERVER_ARGS:-} <"$WORK/server.in" >"$WORK/server.out" 2>"$WORK/server.log" &
EXTRA_PIDS="$!"
READY=""
for _ in $(seq 1 600); do
  READY="$(grep '^READY ' "$WORK/server.out" 2>/dev/null | head -1)"
  [ -n "$READY" ] && break
  sleep 0.1
done
[ -n "$READY" ] || { tail -20 "$WORK/server.log"; fail "the practice's backend did not start"; }
read -r _ URL KEY EMAIL <<<"$READY"

TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window
wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
# Tall enough for the welcome's two cards without scrolling.
xdotool windowsize --sync "$WID" 1280 900 || fail "the window could not be resized"
eval "$(xdotool getwindowgeometry --shell "$WID")"
wait_for_paint

xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2 - 2)) click 1
sleep 0.3
xdotool type --delay 20 "$EMAIL"
xdotool key Return
LINK=""
for _ in $(seq 1 300); do
  LINK="$(grep '^LINK ' "$WORK/server.out" 2>/dev/null | head -1 | cut -d' ' -f2-)"
  [ -n "$LINK" ] && break
  sleep 0.1
done
[ -n "$LINK" ] || fail "no login link was asked for"
TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" "$LINK" >"$WORK/second.log" 2>&1 ||
  fail "the second start ended with $?"

# Clicks the centre of the newest logged place of a view.
click_view() {
  local line bx by bw bh
  line="$(grep "\"object\":\"$1\"" "$WORK/views.jsonl" | tail -1)"
  [ -n "$line" ] || return 1
  bx="$(sed -E 's/.*"x":([0-9-]+).*/\1/' <<<"$line")"
  by="$(sed -E 's/.*"y":([0-9-]+).*/\1/' <<<"$line")"
  bw="$(sed -E 's/.*"width":([0-9]+).*/\1/' <<<"$line")"
  bh="$(sed -E 's/.*"height":([0-9]+).*/\1/' <<<"$line")"
  xdotool mousemove --sync $((X + bx + bw / 2)) $((Y + by + bh / 2)) click 1
}

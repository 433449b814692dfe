# Shared by the onboarding window tests, sourced after window_test_lib.sh
# with TOLVANE and SERVER set (SERVER_ARGS: the server's arguments): starts
# the backend of a practice just registered and the real program, signs in
# through a login link at a window of 1280 × 900, and offers click_view.

# shellcheck disable=SC2086
start_practice_server "$SERVER" ${SERVER_ARGS:-}
read -r _ URL KEY EMAIL <<<"$READY"
# Tall enough for the welcome's two cards without scrolling.
PRIVACY_ACCEPTED=0 WINDOW_SIZE="1280 900" WAIT_FOR_SCAFFOLD=0 sign_in_by_link

# Clicks the centre of the newest logged place of a view.
click_view() {
  local line bx by bw bh
  line="$(grep "\"object\":\"$1\"" "$WORK/views.jsonl" | tail -1)"
  [ -n "$line" ] || return 1
  bx="$(sed -E 's/.*"x":([0-9-]+).*/\1/' <<<"$line")"
  by="$(sed -E 's/.*"y":([0-9-]+).*/\1/' <<<"$line")"
  bw="$(sed -E 's/.*"width":([0-9]+).*/\1/' <<<"$line")"
  bh="$(sed -E 's/.*"height":([0-9]+).*/\1/' <<<"$line")"
  pointer_to $((X + bx + bw / 2)) $((Y + by + bh / 2))
  xdotool click 1
}

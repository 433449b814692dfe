#!/usr/bin/env bash
# Window test of a device set up with the practice server's address alone:
# the real program under Xvfb, given TOLVANE_BACKEND_URL without a key,
# fetches the server's public key, shows the login page and signs in; given
# the address of a server that gives no key, it shows the start failure
# naming the key's setting. Exit 0 when all holds.
# Usage: address_only_window.sh <tolvane> <calendar_practice_server>
set -uo pipefail

TOLVANE="${1:?usage: address_only_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: address_only_window.sh <tolvane> <calendar_practice_server>}"
NAME=address_only_window
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL _ EMAIL _ <<<"$READY"
# The key stays empty: the device knows only where the server is.
KEY=""
sign_in_by_link
grep -q "Öffentlichen Schlüssel vom Server geholt: $URL" "$WORK/app.log" ||
  fail "the first start did not fetch the server's key: $(tail -3 "$WORK/app.log")"
close_and_expect_clean_exit

# ---- An address where no server answers: the start stops on the setting.
: >"$WORK/views.jsonl"
TOLVANE_BACKEND_URL="http://127.0.0.1:9" "$TOLVANE" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# The failure screen takes the application view's place in the window.
wait_for_view StartupFailureApp 300 || fail "no start failure screen for an address without a server"
WID="$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -1)"
[ -n "$WID" ] || fail "no window named Tolvane for the start failure"
grep -q "Start fehlgeschlagen: Die Einstellung TOLVANE_BACKEND_KEY fehlt" "$WORK/app.log" ||
  fail "the failure does not name the key's setting: $(grep 'Start fehlgeschlagen' "$WORK/app.log")"
screenshot
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
# The failure screen has no caption of its own (the desktop's closes it):
# the program is ended, after a look for a fault in its log.
expect_running "on the failure screen"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null
APP_PID=""
echo "address_only_window: ok"

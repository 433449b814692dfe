#!/usr/bin/env bash
# Window test of the practice's document editor: the real program under
# Xvfb signs in to the practice of calendar_practice_server --patient-page,
# opens Praxis → "Dokumente & Bögen" → "Einwilligungen" and the first
# document's "Text bearbeiten" (the privacy text), clicks into its text,
# goes to the end and types " Hallo Welt" key by key through the window
# system, half a second apart, then one Backspace. The field must show
# every key, and "Speichern" (confirmed with Enter) must store the text on
# the backend with its last line "Hallo Wel".
# Exit 0 when all holds.
# Usage: document_editor_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the screenshot after typing is kept there
# and the list after saving as <file>-saved.png.
# Clicks go to fixed places of the 1600 × 1000 window.
set -uo pipefail

TOLVANE="${1:?usage: document_editor_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: document_editor_window.sh <tolvane> <calendar_practice_server>}"
NAME=document_editor_window
XVFB_SCREEN=1700x1100x24
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1600 1000" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Asks the backend for the privacy text until its answer is $1 (15 s).
expect_document() {
  local stored=""
  for _ in $(seq 1 75); do
    echo DOCUMENT datenschutz >&3
    sleep 0.2
    stored="$(grep '^DOCUMENT ' "$WORK/server.out" | tail -1)"
    [ "$stored" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${stored:-no answer})"
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
expect_document "DOCUMENT datenschutz 0 " "the practice has its own privacy text before any was written"

click_until_view OfficeRoute 47 435 3
settle_views
wait_for_paint
# The tab's white underline, not a pixel of the page: on two busy cores the
# master data were still coming in under the click, their card redrew where
# the documents' choice stands, and a lost click passed for the new tab.
click_segment_until_chosen 1263 78 1263 110 "\"Dokumente & Bögen\" did not open its tab"
click_until_change 659 199 1458 508 "\"Einwilligungen\" did not show its documents"
click_until_view practice-document-datenschutz 1458 508 3
settle_views
expect_running "the editor"

# Into the text's last line, to its very end, then key by key.
click 390 401 1
xdotool key ctrl+End
sleep 0.5
xdotool type --delay 500 " Hallo Welt"
sleep 0.5
xdotool key BackSpace
sleep 1
screenshot
keep ""
expect_running "typing"

view_geometry practice-document-save || fail "no \"Speichern\" in the editor"
click $((VX + VW / 2)) $((VY + VH / 2)) 2
xdotool key Return
# The built-in text ends with a line break: the keys make a line of their own.
expect_document "DOCUMENT datenschutz 1 Hallo Wel" \
  "the typed text did not reach the stored privacy text whole"
screenshot
keep "-saved"
expect_running "saving the text"
echo "document_editor_window: ok"

#!/usr/bin/env bash
# Window test of a letter's dialog and its output menu by the keyboard: the
# real program under Xvfb signs in to the practice of calendar_practice_server
# --patient-page --issued-invoice --letter and opens Eva Meier's letter under
# "Nachrichten" › "Briefversand". Then one Escape closes the letter's dialog
# - after its menu "Senden / Drucken" was closed by Escape, and
# - after "Drucken" in that menu and the print dialog printed to a file
#   (the window taking the focus back, as a window manager gives it).
# The output menu held the focus while it was open and dropped it when it
# closed: Escape then reached nothing in the window, and the dialog stayed.
# Exit 0 when all holds.
# Usage: letter_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the open letter's screenshot is kept there.
set -uo pipefail

TOLVANE="${1:?usage: letter_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: letter_window.sh <tolvane> <calendar_practice_server>}"
NAME=letter_window
XVFB_SCREEN=1600x1000x24
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --issued-invoice --letter
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 900" sign_in_by_link

# Clicks the middle of the newest logged place of `object`.
click_view() {
  view_geometry "$1" || fail "the view log places no $1"
  click $((VX + VW / 2)) $((VY + VH / 2)) "${2:-1}"
}
# A dialog dims the page: the search field of "Briefversand" is white only
# while no dialog stands over it.
dialog_open() {
  local shade
  screenshot
  shade="$(pixel $((X + 600)) $((Y + 165)))"
  [ "${shade,,}" != ffffff ]
}
# Opens the letter (its row, the first below the table's head) and waits
# until its dialog with the output menu's button shows.
open_letter() {
  click_until_view share_menu_button 385 287 3
  settle_views
  dialog_open || fail "$1: the letter's dialog did not open"
}
# Opens the output menu by a click on its button.
open_menu() {
  local before
  before="$(views_of share_menu_panel)"
  click_view share_menu_button 0.5
  for _ in $(seq 1 50); do
    [ "$(views_of share_menu_panel)" -gt "$before" ] && { settle_views; return 0; }
    sleep 0.1
  done
  fail "$1: a click on \"Senden / Drucken\" opened no menu"
}
# One Escape, and the letter's dialog must be gone.
expect_one_escape_closes() {
  xdotool key Escape
  for _ in $(seq 1 15); do
    sleep 0.2
    dialog_open || return 0
  done
  fail "$1: one Escape did not close the letter's dialog"
}

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view CommunicationRoute 47 301 2
settle_views
# The tab "Briefversand" beside "Freigabe", then the list of letters.
click 889 77 2
settle_views
dialog_open && fail "a dialog stands over \"Briefversand\" before the letter was opened"

# The menu closed by Escape, then one Escape for the dialog.
open_letter "the letter"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
open_menu "the letter's menu"
xdotool key Escape
sleep 0.5
[ "$(views_of share_menu_panel)" -gt 0 ] || fail "the menu's panel was never placed"
expect_one_escape_closes "the menu closed by Escape"
expect_running "the menu closed by Escape"

# "Drucken", the print dialog printing to a file, then one Escape.
open_letter "the letter again"
open_menu "the letter's menu again"
click_view "share_menu_entry:Drucken" 1
wait_for_dialog '^(Drucken|Print)$' || fail "\"Drucken\" opened no print dialog"
xdotool windowfocus --sync "$DIALOG" 2>/dev/null
sleep 0.5
# The first printer of Qt's own dialog is a PDF file in the home folder.
xdotool key Return
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^(Drucken|Print)$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^(Drucken|Print)$' >/dev/null 2>&1 && fail "the print dialog did not close on Return"
for _ in $(seq 1 100); do ls "$HOME"/*.pdf >/dev/null 2>&1 && break; sleep 0.1; done
ls "$HOME"/*.pdf >/dev/null 2>&1 || fail "the print dialog printed no file"
# Without a window manager nobody gives the window its focus back.
xdotool windowfocus --sync "$WID" 2>/dev/null
sleep 0.5
expect_one_escape_closes "after printing"
expect_running "after printing"
echo "letter_window: ok (one Escape closes the letter after its menu and after printing)"

#!/usr/bin/env bash
# Window test of the output menus by mouse and keyboard: the real program
# under Xvfb signs in to the practice of calendar_practice_server
# --patient-page --issued-invoice at the window size given (1280 × 800 by
# default) and opens Eva Meier's invoice R2601-7. Its menu "Rechnung":
# - a click (press and release of the mouse) on "Herunterladen" opens the
#   save dialog "Rechnung speichern", and the PDF it saves is there;
# - Up (from the first entry round to the last) and Return on "Drucken"
#   open the print dialog;
# - "Erneut senden" opens the review of the held mail, never the page
#   "Diese Ansicht ist noch nicht gebaut.".
# Every opened menu and its entries lie inside the window. Exit 0 when all holds.
# Usage: menus_window.sh <tolvane> <calendar_practice_server> [<width> <height>]
# With TOLVANE_WINDOW_SHOT=<file> the open menu's screenshot is kept there
# and the review beside it as <file>-review.png; with
# TOLVANE_WINDOW_STEPS=<folder> a screenshot after every click.
# The menu and its entries are clicked where the view log places them; the
# way to the invoice goes through fixed places of the window (per width).
set -uo pipefail

TOLVANE="${1:?usage: menus_window.sh <tolvane> <calendar_practice_server> [<width> <height>]}"
SERVER="${2:?usage: menus_window.sh <tolvane> <calendar_practice_server> [<width> <height>]}"
SIZE="${3:-1280} ${4:-800}"
NAME="menus_window_${3:-1280}"
# A screen as large as the window, at least the usual one.
XVFB_SCREEN="$(( ${3:-1280} > 1600 ? ${3:-1280} : 1600 ))x$(( ${4:-800} > 900 ? ${4:-800} : 900 ))x24"
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER" --patient-page --issued-invoice
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="$SIZE" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }

# Clicks the middle of the newest logged place of `object`.
click_view() {
  view_geometry "$1" || fail "the view log places no $1"
  click $((VX + VW / 2)) $((VY + VH / 2)) "${2:-1}"
}
# Fails unless the newest logged place of `object` lies wholly inside the window.
expect_inside() {
  view_geometry "$1" || fail "the view log places no $1"
  [ "$VX" -ge 0 ] && [ "$VY" -ge 0 ] && [ $((VX + VW)) -le "$WIDTH" ] && [ $((VY + VH)) -le "$HEIGHT" ] ||
    fail "$2: $1 at $VX,$VY ${VW}x$VH lies outside the ${WIDTH}x$HEIGHT window"
}
# Opens the output menu by a click on its button and waits for its panel
# and entries to be placed; every entry lies inside the window.
# A page rebuilds its button when an action ends (the busy label goes): a
# click meant for it may land on the one going away, so it is tried again
# once the view log has come to rest, at most three times.
open_menu() {
  local before
  before="$(views_of share_menu_panel)"
  for _ in 1 2 3; do
    settle_views
    click_view share_menu_button 0.5
    for _ in $(seq 1 50); do
      [ "$(views_of share_menu_panel)" -gt "$before" ] && break 2
      sleep 0.1
    done
  done
  [ "$(views_of share_menu_panel)" -gt "$before" ] || fail "$1: a click on the menu's button opened no menu"
  settle_views
  expect_inside share_menu_panel "$1"
  for entry in "${@:2}"; do expect_inside "share_menu_entry:$entry" "$1"; done
}
# Closes the dialog DIALOG with Escape and waits until it is gone.
close_dialog() {
  xdotool windowfocus --sync "$DIALOG" 2>/dev/null
  xdotool key Escape
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the dialog $1 did not close on Escape"
}
not_built() { grep -c '"class":"tolvane::shell::NotBuiltPage"' "$WORK/views.jsonl" 2>/dev/null; }
PRINT_DIALOG='^(Drucken|Print)$'

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
click_until_view PatientsRoute 47 111 2
click_until_view PatientDetailRoute 224 316 3
# The patient page's tabs stand at the right end of its header, and the
# prescription's row and its pill move with the window's width.
case "${3:-1280}" in
  1600) TAB="1060 82" ROW="870 265" PILL="614 67" ;;
  *) TAB="740 92" ROW="700 265" PILL="614 67" ;;
esac
# shellcheck disable=SC2086
click_until_view "tab_Rezepte / Termine" $TAB 2
# shellcheck disable=SC2086
click_until_view PrescriptionDetailRoute $ROW 3
settle_views
# shellcheck disable=SC2086
click_until_view InvoiceDetailRoute $PILL 3
settle_views
expect_running "the invoice"

# "Herunterladen" by the mouse: the save dialog, then the saved PDF.
open_menu "the invoice's menu" Herunterladen Drucken
screenshot
keep ""
click_view "share_menu_entry:Herunterladen" 1
wait_for_dialog '^Rechnung speichern$' || fail "a click on \"Herunterladen\" opened no save dialog"
mkdir -p "$WORK/saved"
xdotool windowfocus --sync "$DIALOG" 2>/dev/null
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$WORK/saved/R2601-7.pdf"
xdotool key Return
for _ in $(seq 1 100); do [ -s "$WORK/saved/R2601-7.pdf" ] && break; sleep 0.1; done
[ "$(head -c 5 "$WORK/saved/R2601-7.pdf" 2>/dev/null)" = "%PDF-" ] || fail "the save dialog saved no PDF"
expect_running "the download"

# "Drucken" by the keyboard: Up goes from the first entry round to the last.
open_menu "the invoice's menu again" Drucken
xdotool key Up
sleep 0.3
xdotool key Return
wait_for_dialog "$PRINT_DIALOG" || fail "Up and Return in the menu opened no print dialog"
close_dialog "$PRINT_DIALOG"
expect_running "the print dialog"

# "Erneut senden" opens the review of the held mail over the page (which
# it dims), never the page that is not built.
BEFORE="$(not_built)"
open_menu "the invoice's menu for sending" "Erneut senden"
view_geometry "share_menu_entry:Erneut senden"
change_at 600 40 "\"Erneut senden\" opened no review of the mail" click $((VX + VW / 2)) $((VY + VH / 2)) 3
settle_views
[ "$(not_built)" = "$BEFORE" ] || fail "\"Erneut senden\" opened the page that is not built"
screenshot
keep "-review"
expect_running "the resend"


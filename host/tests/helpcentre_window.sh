#!/usr/bin/env bash
# Window test of the help centre: the real program under Xvfb signs in, F1
# opens the help panel beside Tol's corner with Tol's greeting; "Hallo" is
# answered on the device, a real question gets the failure text (the local
# backend has no assistant); "Tastenkürzel" opens the overview in two
# columns, "Erklärvideos" lists the calendar video with its chapters; the
# close button ends the panel. Opened again, "Feedback / Fehler melden"
# sends a text with the window's picture: the backend holds the row and the
# picture in the practice's private folder.
# Exit 0 when all holds.
# Usage: helpcentre_window.sh <tolvane> <calendar_practice_server>
# With TOLVANE_WINDOW_SHOT=<file> the chat after the question is kept
# there, the others beside it as <file>-open.png, -shortcuts.png,
# -videos.png and -feedback.png (after the feedback was sent).
set -uo pipefail

TOLVANE="${1:?usage: helpcentre_window.sh <tolvane> <calendar_practice_server>}"
SERVER="${2:?usage: helpcentre_window.sh <tolvane> <calendar_practice_server>}"
NAME=helpcentre_window
TOLVANE_WINDOW_HINTS=1
. "$(dirname "$0")/window_test_lib.sh"

start_practice_server "$SERVER"
read -r _ URL KEY EMAIL _ <<<"$READY"
WINDOW_SIZE="1280 720" sign_in_by_link

keep() { [ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "${TOLVANE_WINDOW_SHOT%.png}$1.png"; }
# Waits until the view log names `object` more than $2 times (15 s).
expect_views() {
  for _ in $(seq 1 150); do
    [ "$(views_of "$1")" -gt "$2" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for $1"
    sleep 0.1
  done
  fail "$3 (the view log names $1 $(views_of "$1") times)"
}
# The pixels of the panel's own fill (the theme's primary teal) in its box.
panel_fill() { pixels_where "$VX" "$VY" "$VW" "$VH" '$3 < 20 && $4 > 90 && $4 < 115 && $5 > 85 && $5 < 105'; }

wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
wait_for_first_load
settle_views
pointer_to $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool key F1
expect_views help_center_panel 0 "F1 opened no help panel"
expect_views help_chat_tol 0 "the panel shows no greeting"
sleep 1
view_geometry help_center_panel || fail "the panel has no place"
[ "$VX" -lt $((WIDTH / 2)) ] || fail "the panel stands at x=$VX, not at Tol's corner"
# The panel fills Tol's chat window, which stands over the figure at the
# bottom left.
[ $((VY + VH)) -gt $((HEIGHT / 2)) ] || fail "the panel does not reach down to Tol (y=$VY h=$VH)"
FILL="$(panel_fill)"
[ "${FILL:-0}" -gt $((VW * VH / 4)) ] || fail "the panel's fill covers only $FILL pixels of ${VW}x${VH}"
screenshot
keep -open
view_geometry help_chat_input || fail "the panel shows no question field"
P="$(pixel $((X + VX + VW - 16)) $((Y + VY + VH / 2)) | tr A-F a-f)"
[ "$P" = ffffff ] || fail "the question field is not white ($P at $VX,$VY $VW x $VH, window at $X,$Y)"

# "Hallo": Tol waves and answers (a greeting also goes on to the
# assistant, so here with the failure text).
TOL="$(views_of help_chat_tol)"
xdotool type --delay 30 "Hallo"
xdotool key Return
expect_views help_chat_user 0 "the typed greeting shows no bubble"
expect_views help_chat_tol "$TOL" "Tol did not answer the greeting"
sleep 1

# A real question: the backend answers "not available", Tol the failure text.
USERS="$(views_of help_chat_user)"
xdotool type --delay 30 "Wie lege ich ein Rezept an?"
xdotool key Return
expect_views help_chat_user "$USERS" "the question shows no bubble"
for _ in $(seq 1 150); do
  grep -q "help_assistant invoke failed" "$WORK/app.log" && break
  sleep 0.1
done
grep -q "help_assistant invoke failed" "$WORK/app.log" || fail "the question did not reach the backend"
grep -q "not_available" "$WORK/app.log" || fail "the backend's answer is not logged"
sleep 2
screenshot
keep ""
expect_running "after the question"

# "Tastenkürzel" in the menu under the question row (its entries stand side
# by side, or one below the other in a narrow panel).
click_entry() {
  view_geometry "$1" || fail "no menu entry $1"
  click $((VX + VW / 2)) $((VY + VH / 2)) "$2"
}
click_entry help_entry_shortcuts 2
expect_views shortcut_overview 0 "\"Tastenkürzel\" opened no overview"
view_geometry shortcut_overview
[ "$VW" -gt 700 ] || fail "the overview is ${VW} wide: not two columns"
screenshot
keep -shortcuts
xdotool key Escape
sleep 1

# "Erklärvideos", the last entry of the menu.
click_entry help_entry_videos 2
expect_views help_videos_view 0 "\"Erklärvideos\" opened no list"
screenshot
keep -videos
expect_running "after the videos"

# The close button, top right of the panel: the panel goes, and with it
# the white question field.
view_geometry help_chat_input
FIELD="$VX $VY $VW $VH"
# The white pixels of the question field's place: most of it while it shows
# (the kit field's rounded top corners and its underline are not white).
field_white() {
  # shellcheck disable=SC2086
  pixels_where $FIELD '$3 > 250 && $4 > 250 && $5 > 250'
}
FIELD_AREA=$((VW * VH))
view_geometry help_center_panel
click $((VX + 32)) $((VY + 30)) 1  # "Zurück zur Hilfe"
WHITE="$(field_white)"
[ "$WHITE" -gt $((FIELD_AREA * 6 / 10)) ] || fail "the way back does not show the chat again ($WHITE white pixels)"
click $((VX + VW - 28)) $((VY + 30)) 1.5
WHITE="$(field_white)"
[ "$WHITE" -lt $((FIELD_AREA * 4 / 10)) ] || fail "the panel is still shown after its close button ($WHITE white pixels)"

# ---- Feedback with the picture of the window.
PANELS="$(views_of help_center_panel)"
xdotool key F1
expect_views help_center_panel "$PANELS" "F1 did not open the panel again"
sleep 1
view_geometry help_center_panel
click_entry help_entry_feedback 1.5
expect_views help_feedback_form 0 "the menu opened no feedback page"
expect_views help_feedback_send 0 "the feedback page shows no \"Absenden\""
xdotool type --delay 20 "Der Tagesplan druckt leer."
sleep 0.5
view_geometry help_feedback_send
click $((VX + VW / 2)) $((VY + VH / 2)) 1
FEEDBACK=""
for _ in $(seq 1 75); do
  echo FEEDBACK >&3
  sleep 0.2
  FEEDBACK="$(grep '^FEEDBACK ' "$WORK/server.out" | tail -1)"
  [ "$FEEDBACK" = "FEEDBACK 1 PICTURES 1" ] && break
done
[ "$FEEDBACK" = "FEEDBACK 1 PICTURES 1" ] || fail "the feedback did not land with its picture (${FEEDBACK:-no answer})"
sleep 1
screenshot
keep -feedback
close_and_expect_clean_exit
echo "helpcentre_window: ok"

#!/usr/bin/env bash
# Window test of a new practice's first working day in the real program
# under Xvfb, as a person goes through it, on a backend with a practice just
# registered (no therapist, no set-up mark):
#  1. the sign-in through a login link, "Einrichtung starten", the privacy
#     step and every set-up step answered, "Jetzt loslegen": the wizard
#     closes, the calendar is the page and the practice is marked as set up;
#  2. "Therapeuten" › "Therapeut erstellen", a name, "Speichern"; on
#     "Arbeitszeiten" › "Bearbeiten" a time on every day, "Speichern"; the
#     page is left by its back arrow, opened again and left by the side menu;
#  3. a free slot of the therapist in the calendar, "Patient erstellen", the
#     wizard with an e-mail address, a phone number and "Ohne Rezept",
#     "Patient und Termin erstellen": the backend holds the appointment;
#  4. the booked tile opens the appointment's page ("Termin" card where the
#     page put it), left by its back arrow; the patient's page from
#     "Patienten", its new prescription's page, each left by its back arrow;
#  5. "Abrechnung" › "Manuelle Rechnung" for the patient (given an e-mail
#     address in the wizard): a position and the address typed, "Rechnung
#     final erstellen", "Ja, erstellen": the backend holds the issued
#     invoice; its page from "Warten auf Geldeingang"; "Herunterladen" in
#     its menu by the mouse saves a PDF; "Erneut senden" shows the mail
#     waiting for its release and "Senden" sends it; "Rechnung stornieren"
#     and "Stornorechnung erstellen": the backend holds the cancelled invoice
#     and its cancellation invoice;
#  6. the window's close button: the program ends with status 0.
# At every step the program must still run and its log must show no
# sanitizer report and none of glibc's heap checks: the test runs on the
# sanitizer build and on the build of the program a user runs (GCC,
# RelWithDebInfo; scripts/test runs it there too).
# Exit 0 when all holds.
# Usage: first_day_window.sh <tolvane> <onboarding_practice_server> <catalogue> <address data>
# With TOLVANE_WINDOW_SHOT=<file> the picture of the appointment's page is
# kept there; with TOLVANE_WINDOW_STEPS=<folder> a screenshot after every
# click.
set -uo pipefail

USAGE="usage: first_day_window.sh <tolvane> <onboarding_practice_server> <catalogue> <address data>"
TOLVANE="${1:?$USAGE}"
SERVER="${2:?$USAGE}"
CATALOGUE="${3:?$USAGE}"
ADDRESSES="${4:?$USAGE}"
NAME=first_day_window
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/window_test_lib.sh"
# One line per stage with the seconds since the start, so that a run ended
# by CTest's time limit still tells where it was.
note() { echo "$NAME: ${SECONDS}s: $*"; }

# ---- 1. The set-up wizard, up to "Jetzt loslegen".
SERVER_ARGS="$CATALOGUE $ADDRESSES"
. "$HERE/../../app/onboarding/tests/window/new_practice_sign_in.sh"

current_step() {
  grep -o '"object":"onboarding_step_[A-Za-z_]*"' "$WORK/views.jsonl" | tail -1 |
    sed -E 's/.*onboarding_step_([A-Za-z_]*)"/\1/'
}
# Clicks a logged view and lets the redrawn step settle.
tap() { click_view "$1" || fail "\"$1\" has no logged place on the step $(current_step)"; sleep 0.7; }
type_into() {
  tap "$1"
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
  sleep 0.3
}

note "signed in"
wait_for_view OnboardingPage 600 || fail "no onboarding page after the sign-in of a new practice"
wait_for_view welcome_start_setup 100 || fail "the welcome page shows no \"Einrichtung starten\""
sleep 0.5
click_view welcome_start_setup || fail "\"Einrichtung starten\" has no logged place"
wait_for_view onboarding_step_privacy 100 || fail "no privacy step after \"Einrichtung starten\""
sleep 0.7
# Taps the step's button $1 until the wizard shows another step than $2, at
# most three times: a step's view is logged again when its body is rebuilt
# (an answer, a late paint on a busy machine), so only another step's name
# tells that the wizard moved on; a tap that did not take is made again.
advance() {
  for _ in 1 2 3; do
    tap "$1"
    for _ in $(seq 1 100); do
      [ "$(current_step)" != "$2" ] && return 0
      expect_running "the set-up step $2"
      sleep 0.1
    done
  done
  fail "the wizard did not move on from the step $2"
}
advance onboarding_primary privacy  # "Zustimmen"
SEEN=""
STEP=""
for _ in $(seq 1 40); do
  sleep 0.7
  STEP="$(current_step)"
  SEEN="$SEEN $STEP"
  note "set-up step $STEP"
  # Every step answered as a new practice would (the answers are what the
  # completion writes after "Jetzt loslegen").
  case "$STEP" in
    practice)
      type_into onboarding_field_0 "Praxis am Markt"
      type_into onboarding_field_3 "10115"
      sleep 1
      ;;
    salutation) tap onboarding_option_1 ;;
    billing | letterhead | homeVisits) tap onboarding_option_0 ;;
    noShowFee) tap onboarding_option_1 ;;
    duration) tap onboarding_option_3 ;;
    slotLength) tap onboarding_chip_0 ;;
    calendarOptions) tap onboarding_chip_0; tap onboarding_chip_2; tap onboarding_chip_4 ;;
    onlineBooking) tap onboarding_option_0; tap onboarding_chip_2 ;;
    pin)
      type_into onboarding_field_11 "583920"
      type_into onboarding_field_12 "583920"
      ;;
    done) break ;;
  esac
  case "$STEP" in
    practice | salutation | billing | letterhead | homeVisits | noShowFee | duration | slotLength | \
      calendarOptions | onlineBooking | pin)
      advance onboarding_primary "$STEP" ;;
    *) advance onboarding_skip "$STEP" ;;  # a step without a view of its own yet
  esac
done
[ "$STEP" = done ] || fail "no summary after the steps:$SEEN"
for want in practice salutation billing noShowFee letterhead duration slotLength calendarOptions homeVisits onlineBooking pin; do
  grep -qw "$want" <<<"$SEEN" || fail "the step $want was not shown (steps:$SEEN)"
done

# "Jetzt loslegen": the wizard goes at once, the answers are written in the
# background and the practice is marked as set up.
note "\"Jetzt loslegen\""
click_view onboarding_primary || fail "\"Jetzt loslegen\" has no logged place"
for _ in $(seq 1 600); do
  grep -q 'Marked onboarding completed' "$WORK/app.log" && break
  expect_running "\"Jetzt loslegen\""
  sleep 0.1
done
grep -q "Marked onboarding completed" "$WORK/app.log" ||
  fail "the practice was not marked as set up after \"Jetzt loslegen\""
if grep -q "Onboarding-Schritt" "$WORK/app.log"; then
  fail "a step was not saved: $(grep "Onboarding-Schritt" "$WORK/app.log" | head -3)"
fi
wait_for_view CalendarRoute 100 || fail "the calendar is not the page after \"Jetzt loslegen\""
settle_views
expect_running "the calendar after \"Jetzt loslegen\""

# Waits until the program's log has a line with the text $1 (30 s), while
# the program runs without a fault.
expect_logged() {
  for _ in $(seq 1 150); do
    grep -qF "$1" "$WORK/app.log" && return 0
    expect_running "waiting for \"$1\""
    sleep 0.2
  done
  fail "$2"
}
# A checksum of the window's rectangle x y w h in a new screenshot.
region_sum() {
  screenshot
  convert "$WORK/shot.png" -crop "${3}x${4}+$((X + $1))+$((Y + $2))" +repage rgb:- 2>/dev/null | md5sum
}
# Clicks at x y until the window's rectangle rx ry rw rh changes (a dialog
# or a tab shown there), at most three times, each time waiting up to 5 s:
# a busy machine may still be building the page under the first click.
click_until_change() {
  local x="$1" y="$2" rx="$3" ry="$4" rw="$5" rh="$6" message="$7" before
  before="$(region_sum "$rx" "$ry" "$rw" "$rh")"
  for _ in 1 2 3; do
    click "$x" "$y" 0.25
    for _ in $(seq 1 20); do
      [ "$(region_sum "$rx" "$ry" "$rw" "$rh")" != "$before" ] && { sleep 0.5; return 0; }
      expect_running "$message"
      sleep 0.25
    done
  done
  fail "$message"
}
# Clicks at x y until the view log names `object` once more (click_until_view)
# and the program still runs without a fault.
step() {
  click_until_view "$@"
  expect_running "$1"
}

# ---- 2. A therapist with working hours. Fixed places of the 1280 × 900 window.
note "the calendar; a new therapist"
step TherapistsRoute 47 175 2             # side menu "Therapeuten"
step TherapistDetailRoute 1130 192 2.5    # "Therapeut erstellen"
# The last name first: typed "Lea" opens the first-name suggestion "Lean"
# over the field below, and a click there takes the suggestion.
click 600 360 0.5                         # "Nachname"
xdotool type --delay 30 "Sommer"
click 600 300 0.5                         # "Vorname"
xdotool type --delay 30 "Lea"
click 1184 860 2                          # "Speichern"
expect_logged "Therapeut gespeichert: Lea Sommer" "the new therapist was not saved"
# The tab "Arbeitszeiten" (its cards in place of the master data's).
click_until_change 882 92 16 140 1000 340 "the tab \"Arbeitszeiten\" did not open"
click_until_change 1148 200 100 300 1000 300 "\"Bearbeiten\" opened no working-hours editor"
note "working hours"
# Monday from 00:00 to 23:00 ("+ Zeit", both times in the time pickers,
# "Erstellen"), so that a slot anywhere in the grid's view is working time.
click_until_change 131 568 400 370 480 160 "\"+ Zeit\" opened no \"Zeit erstellen\""
click_until_change 453 439 490 370 300 60 "the start time opened no picker"
click 515 440 0.3                         # the picker's hours
xdotool key Down Down Down Down Down Down Down Down  # 08 → 00
sleep 0.3
click 730 502 1                           # "OK": the end's picker follows
click 515 440 0.3
xdotool key Up Up Up Up Up                # 18 → 23
sleep 0.3
click 730 502 1                           # "OK"
click 796 501 1.5                         # "Erstellen"
click 1110 677 2                          # "Speichern"
expect_logged "Saved 1 working-hours rows of therapist" "the working hours were not saved"
note "the therapist page left and opened again"
# Left by its back arrow, opened again from the list, left by its back
# arrow and the list by the side menu.
step MainScaffold 27 67 2                 # back to "Therapeuten"
step TherapistDetailRoute 307 400 2.5     # Lea Sommer's card
step MainScaffold 27 67 2
# The side menu's "Termine" (the calendar's page is built already: only the
# window shows the change, its week's header where the list was).
click_until_change 47 48 400 110 860 100 "the side menu's \"Termine\" did not show the calendar"

# ---- 3. A new patient booked from a free slot: next week's Monday, in the
# middle of what the grid shows (working time at any hour of the day).
note "a booking"
click 953 70 2                            # the next week
settle_file "$WORK/app.log" 1
step PatientSelectionRoute 525 550 2.5
click 500 160 0.5                         # the search
xdotool type --delay 30 "Anna Beispiel"
sleep 1
step PatientWizardRoute 1142 160 2.5      # "Patient erstellen"
click 750 866 2                           # "Weiter" (the name from the search)
click 640 324 0.5                         # "E-Mail"
xdotool type --delay 30 "anna.beispiel@example.org"
click 640 392 0.5                         # "Telefon"
xdotool type --delay 30 "030 1234567"
sleep 0.5
click 806 866 2                           # "Weiter"
click 801 311 0.7                         # "Privat"
click 806 866 2                           # "Weiter"
click 529 866 2                           # "Ohne Rezept"
click 806 866 3                           # "Patient und Termin erstellen"
expect_logged "Termin wurde erstellt" "\"Patient und Termin erstellen\" booked no appointment"
wait_for_view MainScaffold 50 || true
expect_running "the booking"

# ---- 4. The appointment's page from its tile (where the slot was clicked):
# a click on the tile of an appointment without a prescription opens it (a
# second click, as of a double click, would land on the page once it shows),
# made again where the tile still shows (at most three times).
note "the appointment's page"
# The tile's place is read from a screenshot (the first row of its green in
# the Monday column below the day header): the grid's scroll position follows
# the time of day, so a fixed point can miss it.
booked_tile_y() {
  local top=$((Y + 200)) y r g b
  screenshot
  convert "$WORK/shot.png" -crop 1x600+$((X + 525))+"$top" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    while read -r y r g b; do
      if [ "$g" -gt $((r + 50)) ] && [ "$g" -gt $((b + 30)) ]; then echo $((top + y + 12)); break; fi
    done
}
# A busy program may take many seconds to build the page after the
# click, and clicks made meanwhile wait in its queue and land on the page once
# it shows (once they opened the note dialog of the "Notiz" card): each try
# waits up to 20 s, and a try after the first clicks only where the picture
# still shows the tile.
OPENED=0
before="$(views_of AppointmentDetailRoute)"
for try in 1 2 3; do
  settle_file "$WORK/app.log" 1
  [ "$(views_of AppointmentDetailRoute)" -gt "$before" ] && { OPENED=1; break; }
  ty="$(booked_tile_y)"
  if [ -z "$ty" ]; then
    [ "$try" = 1 ] || continue
    ty=$((Y + 550))
  fi
  pointer_to $((X + 525)) "$ty"
  xdotool click 1
  for _ in $(seq 1 200); do
    [ "$(views_of AppointmentDetailRoute)" -gt "$before" ] && { OPENED=1; break; }
    expect_running "the booked tile"
    sleep 0.1
  done
  [ "$OPENED" = 1 ] && break
done
[ "$OPENED" = 1 ] || fail "a click on the booked tile did not open AppointmentDetailRoute"
# The "Termin" card at its newest logged place (window coordinates): the
# kit's white card surface inside, on its right half where no text runs,
# and the page's own background just left of the card. A busy machine may
# paint the page a while after it was logged as opened, and lay it out once
# more meanwhile (in one run under load the log placed the card anew, 24 px
# higher, while a picture showed the card's surface on both sides of the
# place read before), so the picture is taken again (for at most 45 s: the
# whole suite beside a compiler can slow the program down that much) until
# the card's newest logged place shows its surface inside and its edge
# outside.
CARD_SURFACE=FFFFFF
INSIDE=""
OUTSIDE=""
for _ in $(seq 1 90); do
  screenshot
  view_geometry card_Termin || { sleep 0.5; continue; }
  INSIDE="$(pixel $((X + VX + VW - 24)) $((Y + VY + VH / 2)))"
  OUTSIDE="$(pixel $((X + VX - 6)) $((Y + VY + VH / 2)))"
  [ "$INSIDE" = "$CARD_SURFACE" ] && [ "$OUTSIDE" != "$CARD_SURFACE" ] && break
  sleep 0.5
done
view_geometry card_Termin || fail "the view log names no \"Termin\" card"
[ -n "${TOLVANE_WINDOW_SHOT:-}" ] && cp "$WORK/shot.png" "$TOLVANE_WINDOW_SHOT"
if [ "$INSIDE" != "$CARD_SURFACE" ]; then
  echo "$NAME: the view log's last lines:"; tail -8 "$WORK/views.jsonl"
  # Where the picture differs from the log: the window's place now, and the
  # colours down the column that was read (a card moved with its page, or
  # something laid over it, shows here).
  echo "$NAME: window at $X,$Y when it opened; now: $(xdotool getwindowgeometry "$WID" 2>&1 | tr '\n' ' ')"
  column=""
  for cy in $(seq 0 30 $((HEIGHT - 1))); do column+=" $cy:$(pixel $((X + VX + VW - 24)) $((Y + cy)))"; done
  echo "$NAME: the column at x $((VX + VW - 24)):$column"
  fail "the \"Termin\" card at $VX,$VY ($VW x $VH) shows #$INSIDE, not its surface #$CARD_SURFACE"
fi
[ "$OUTSIDE" != "$CARD_SURFACE" ] || fail "left of the \"Termin\" card is #$OUTSIDE as well: no card edge there"
step MainScaffold 27 67 2                 # back to the calendar

# The patient's page from "Patienten", its new prescription's page, each
# left by its back arrow.
note "the patient's and the prescription's pages"
step PatientsRoute 47 111 2
settle_views
step PatientDetailRoute 239 312 3         # Anna Beispiel
click 740 92 2                            # "Rezepte / Termine"
step PrescriptionDetailRoute 1160 860 3   # "Rezept erstellen"
step PatientDetailRoute 27 67 2
step MainScaffold 27 67 2

# ---- 5. An invoice for the patient: issued, downloaded by the mouse,
# mailed and cancelled.
# Asks the backend (its answer is the newest line starting with the word).
ask_server() {
  local before
  before="$(grep -c "^$1 " "$WORK/server.out")"
  echo "$1" >&3
  for _ in $(seq 1 50); do
    [ "$(grep -c "^$1 " "$WORK/server.out")" -gt "$before" ] && break
    sleep 0.1
  done
  grep "^$1 " "$WORK/server.out" | tail -1
}
# Asks the backend (ask_server $1) until its answer matches the pattern $2, for 30 s.
await_server() {
  local answer=""
  for _ in $(seq 1 60); do
    answer="$(ask_server "$1")"
    grep -qE "$2" <<<"$answer" && return 0
    expect_running "waiting for the backend's $1"
    sleep 0.4
  done
  fail "$3 (the backend: $answer)"
}
# Clicks the middle of the newest logged place of a view.
click_logged() {
  view_geometry "$1" || fail "the view log places no $1"
  click $((VX + VW / 2)) $((VY + VH / 2)) "${2:-1}"
}
# Opens the invoice's output menu by a click on its button, until its panel
# and the entry $1 are logged (a page may rebuild its button meanwhile).
open_output_menu() {
  local before
  before="$(views_of "share_menu_entry:$1")"
  for _ in 1 2 3; do
    settle_views
    click_logged share_menu_button 0.5
    for _ in $(seq 1 50); do
      [ "$(views_of "share_menu_entry:$1")" -gt "$before" ] && { settle_views; return 0; }
      sleep 0.1
    done
  done
  fail "a click on the invoice's menu button opened no menu with \"$1\""
}
note "an invoice"
step InvoiceRoute 47 237 2                # side menu "Abrechnung"
step PatientSelectionRoute 1178 88 2.5    # "Manuelle Rechnung"
step invoice_editor_without_prescription_ 143 281 3  # Anna Beispiel
settle_views
# A position by the keyboard (Tab from the description to the count and
# the price, Return takes it), then the address the patient lacks.
click_until_change 360 781 286 745 720 40 "\"+ Posten hinzufügen\" opened no position's row"
xdotool type --delay 30 "Krankengymnastik"
xdotool key Tab
sleep 0.3
xdotool key Tab
sleep 0.3
xdotool type --delay 30 "45,00"
xdotool key Return
sleep 1
click_until_change 397 374 430 240 420 60 "the recipient's pencil opened no \"Rechnungsadresse ändern\""
click 640 509 0.5                         # "Straße und Hausnummer"
xdotool type --delay 30 "Lindenweg 4"
click 640 567 0.5                         # "PLZ und Ort"
xdotool type --delay 30 "10115 Berlin"
click_until_change 758 630 430 240 420 60 "\"Übernehmen\" did not close \"Rechnungsadresse ändern\""
note "issuing"
click_until_change 887 35 450 360 380 60 "\"Rechnung final erstellen\" asked nothing"
click 744 511 3                           # "Ja, erstellen"
await_server INVOICES '^INVOICES issued:4500$' "\"Ja, erstellen\" issued no invoice of 45,00 €"
expect_running "issuing the invoice"
# Issued, the editor closes itself: the billing page, whose tab "Warten auf
# Geldeingang" lists the invoice; its row opens the invoice's page.
wait_for_view InvoiceRoute 50 || true
settle_views
click_until_change 452 33 112 110 1150 80 "the tab \"Warten auf Geldeingang\" showed no invoice"
step InvoiceDetailRoute 300 172 3
settle_views

# "Herunterladen" by the mouse: the save dialog, then the PDF it saved.
note "the invoice downloaded"
open_output_menu Herunterladen
click_logged "share_menu_entry:Herunterladen" 1
wait_for_dialog '^Rechnung speichern$' || fail "a click on \"Herunterladen\" opened no save dialog"
mkdir -p "$WORK/saved"
xdotool windowfocus --sync "$DIALOG" 2>/dev/null
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$WORK/saved/invoice.pdf"
xdotool key Return
for _ in $(seq 1 100); do [ -s "$WORK/saved/invoice.pdf" ] && break; sleep 0.1; done
[ "$(head -c 5 "$WORK/saved/invoice.pdf" 2>/dev/null)" = "%PDF-" ] || fail "the save dialog saved no PDF"
expect_running "the download"

# The mail waits for its release: "Erneut senden" shows it, "Senden" sends it.
note "the invoice mailed"
open_output_menu "Erneut senden"
view_geometry "share_menu_entry:Erneut senden"
change_at 640 169 "\"Erneut senden\" showed no mail to release" click $((VX + VW / 2)) $((VY + VH / 2)) 2
click 951 719 2                           # "Senden"
expect_logged "E-Mail an Anna Beispiel gesendet." "\"Senden\" sent no mail"
await_server MAILS '^MAILS [0-9]+ (.*,)?sent(,|$)' "the backend sent no mail of the invoice"
expect_running "the mail"

# "Rechnung stornieren" and "Stornorechnung erstellen": the invoice is
# cancelled by a cancellation invoice of its amount.
note "the invoice cancelled"
settle_views
click_until_change 1050 671 450 320 380 60 "\"Rechnung stornieren\" asked nothing"
click 640 493 3                           # "Stornorechnung erstellen"
expect_logged "Rechnung storniert — Stornorechnung" "\"Stornorechnung erstellen\" cancelled nothing"
await_server INVOICES '^INVOICES (cancelled:4500,issued:-4500|issued:-4500,cancelled:4500)$' \
  "the invoice was not cancelled by a cancellation invoice"
expect_running "the cancellation"

# ---- 6. The window's close button ends the program without a fault.
note "closing the window"
close_and_expect_clean_exit
echo "first_day_window: ok (\"Termin\" card at $VX,$VY)"

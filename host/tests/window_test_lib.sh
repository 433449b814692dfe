# Shared by the window tests of the real program: a private Xvfb display,
# temporary HOME and XDG folders, clean-up on exit, screenshots and pixels.
# Source it after setting NAME (the test's name in its messages); it sets
# WORK, DISPLAY and the environment of the program.

for tool in Xvfb xdotool import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "$NAME: $tool is missing (scripts/install-deps)"; exit 1; }
done

WORK="$(mktemp -d)"
# Every temporary file of the run (the practice server's database folder
# among them, which a killed server cannot remove itself) stays inside WORK,
# so the clean-up below takes it along.
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"
XVFB_PID=""
APP_PID=""
EXTRA_PIDS=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  for pid in $EXTRA_PIDS; do kill "$pid" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
# A failure keeps what explains it: the program's and the backend's logs,
# the view log and a last screenshot go into a folder of their own under
# <build folder>/test-logs/ (TOLVANE_WINDOW_FAILURES names another), as the
# work folder itself is removed on exit.
keep_failure() {
  local base dir
  base="${TOLVANE_WINDOW_FAILURES:-$(cd "$(dirname "${TOLVANE:-.}")/.." 2>/dev/null && pwd)/test-logs}"
  dir="$base/$NAME-$(date -u +%Y%m%d-%H%M%S)-$$"
  mkdir -p "$dir" || return 0
  cp "$WORK"/*.log "$WORK"/*.jsonl "$WORK"/*.out "$dir"/ 2>/dev/null
  [ -n "${DISPLAY:-}" ] && import -window root "$dir/failure.png" 2>/dev/null
  echo "$NAME: logs and the last screenshot kept in $dir"
}
fail() {
  echo "$NAME: FAIL: $*"
  [ -f "$WORK/app.log" ] && tail -20 "$WORK/app.log"
  keep_failure
  exit 1
}

# Xvfb picks a free display itself and writes its number to the descriptor:
# choosing one here and starting Xvfb after lets two tests started at once
# land on the same display.
# -noreset: by default the server resets whenever its last client leaves (the
# probes below are such clients), and a program connecting during that reset
# is turned away.
# XVFB_SCREEN="WxHxD" gives a test a larger screen (a window of 1600 × 1000).
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1600x900x24}" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISPLAY_NUM="$(tr -dc '0-9' <"$WORK/display")"
[ -n "$DISPLAY_NUM" ] || fail "Xvfb did not start"
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"

mkdir -p "$WORK/home" "$WORK/data" "$WORK/config" "$WORK/cache" "$WORK/runtime"
chmod 700 "$WORK/runtime"
# The one-time feature cards dim the whole window the first time a user
# meets them (the guide figure introduces itself to every new user), and so
# does the calendar's tour: the tests' users, whoever they are on their
# practice's backend, have seen them.
mkdir -p "$WORK/config/Tolvane/tolvane"
{
  echo '[General]'
  for hint in ki_help held_mails_intro day_head_bulk_status calendar_tour; do
    for n in $(seq 1 50); do echo "one_time_hint_${hint}_user_$n=true"; echo "one_time_hint_${hint}_therapist_$n=true"; done
    echo "one_time_hint_${hint}_device=true"
  done
  # Tol's hint bubbles come and go on their own clock and may cover what a
  # journey looks at; the journeys about Tol himself keep them
  # (TOLVANE_WINDOW_HINTS=1).
  [ "${TOLVANE_WINDOW_HINTS:-0}" = 1 ] || echo "tol_hint_level=off"
} >"$WORK/config/Tolvane/tolvane/preferences.ini"
# The program keeps unpacked copies of its packed fonts in its cache folder
# and makes them after a start that finds none (app/ui/theme/Fonts.cpp,
# tested by ThemeTest): the window tests of one build folder share that one
# folder of copies, so that not every start of the program unpacks its fonts
# (the two icon fonts are 9 MB packed) when it adds them, again at their
# first use and once more for the copies. A copy is written whole and then
# renamed into place, so tests started together may make the same copy.
FONT_COPIES="$(cd "$(dirname "$TOLVANE")" && pwd)/window-test-font-copies"
mkdir -p "$FONT_COPIES" "$WORK/cache/Tolvane/tolvane"
ln -s "$FONT_COPIES" "$WORK/cache/Tolvane/tolvane/fonts"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" \
  XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime" TOLVANE_SECURE_STORE=file \
  QT_QPA_PLATFORM=xcb TOLVANE_VIEW_LOG="$WORK/views.jsonl"
# No session bus: an address that answers at once. Without one, the D-Bus
# library autolaunches a bus from X11 by forking the (multithreaded,
# sanitized) program, and that child can hang on a lock taken at the fork,
# holding the window back and outliving the test.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
unset TOLVANE_BACKEND_URL TOLVANE_BACKEND_KEY WAYLAND_DISPLAY
# The guide figure blinks and idles on every signed-in screen, so a screen
# with it never stands still: the tests wait for stillness with the
# system's reduced motion on (a test of motion itself sets it to 0).
export TOLVANE_REDUCE_MOTION="${TOLVANE_REDUCE_MOTION:-1}"

# Waits for the window named "Tolvane" with its application view shown;
# sets WID and the window's WIDTH HEIGHT X Y.
wait_for_window() {
  WID=""
  for _ in $(seq 1 300); do
    WID="$(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | head -1)"
    [ -n "$WID" ] && grep -q '"ShellApp"' "$WORK/views.jsonl" 2>/dev/null && break
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended before its window appeared"
    sleep 0.1
  done
  [ -n "$WID" ] || fail "no window named Tolvane"
  grep -q '"ShellApp"' "$WORK/views.jsonl" 2>/dev/null || fail "the application view was not shown"
  eval "$(xdotool getwindowgeometry --shell "$WID")"  # WIDTH HEIGHT X Y
}

# Waits until the view log names `object` (a route's page), for up to $2 tenths of a second.
wait_for_view() {
  for _ in $(seq 1 "${2:-50}"); do
    grep -q "\"object\":\"$1\"" "$WORK/views.jsonl" 2>/dev/null && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for $1"
    sleep 0.1
  done
  return 1
}

# PNG at zlib's fastest level without row filters (-quality 10; ImageMagick's
# default 75 is level 7 with adaptive filters): the same pixels in a file a
# tenth larger, and `import` takes 87 ms of CPU for a screenshot instead of
# 127 ms; the pixel counts after it read the file faster too. A test takes
# about twenty screenshots as it polls.
screenshot() { import -window root -quality 10 "$WORK/shot.png" || fail "no screenshot"; }
pixel() { convert "$WORK/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6; }

# Screenshots until the window is painted (more than one colour in it), for
# up to 15 s: the first frames may take a while on a busy machine.
wait_for_paint() {
  local colours=0
  for _ in $(seq 1 60); do
    screenshot
    colours="$(convert "$WORK/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -unique-colors -format '%w' info:)"
    [ "${colours:-0}" -gt 1 ] && return 0
    sleep 0.25
  done
  fail "the window is blank"
}

# Asks the practice server for its live patients (its line "PATIENTS")
# until the answer is $1 (15 s); sets STORED to the last answer.
STORED=""
expect_patients() {
  for _ in $(seq 1 75); do
    echo PATIENTS >&3
    sleep 0.2
    STORED="$(grep '^PATIENTS ' "$WORK/server.out" | tail -1)"
    [ "$STORED" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${STORED:-no answer})"
}
# Waits until the program's log has a line with the text $1 (15 s).
expect_logged() {
  for _ in $(seq 1 75); do
    grep -qF "$1" "$WORK/app.log" && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for \"$1\""
    sleep 0.2
  done
  fail "$2"
}

# Starts a practice server (the program and its arguments), which reads its
# standard input until the test ends and prints "READY <url> <key> <e-mail>
# …"; sets READY to that line.
start_practice_server() {
  mkfifo "$WORK/server.in"
  exec 3<>"$WORK/server.in"
  "$@" <"$WORK/server.in" >"$WORK/server.out" 2>"$WORK/server.log" &
  EXTRA_PIDS="$EXTRA_PIDS $!"
  READY=""
  for _ in $(seq 1 600); do
    READY="$(grep '^READY ' "$WORK/server.out" 2>/dev/null | head -1)"
    [ -n "$READY" ] && break
    sleep 0.1
  done
  [ -n "$READY" ] || { tail -20 "$WORK/server.log"; fail "the practice's backend did not start"; }
}

# Starts the program on the server at URL with KEY and signs EMAIL in
# through a login link: the address into the login page's field, Enter, and
# the link the server printed ("LINK …") handed to a second start, as a
# browser would. By default the device has accepted the current privacy
# text (the privacy step is the onboarding window tests'), and the sign-in
# waits for the main scaffold. Options as variables: PRIVACY_ACCEPTED=0
# leaves the privacy text unaccepted, WINDOW_SIZE="W H" resizes the window
# before the sign-in, WAIT_FOR_SCAFFOLD=0 returns once the link was handed on.
sign_in_by_link() {
  if [ "${PRIVACY_ACCEPTED:-1}" = 1 ]; then
    mkdir -p "$XDG_CONFIG_HOME/Tolvane/tolvane"
    printf 'privacy_accepted_version=2026-09-03|2026-11-02\n' >>"$XDG_CONFIG_HOME/Tolvane/tolvane/preferences.ini"
  fi
  TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for_window
  wait_for_view LoginRoute || fail "the signed-out start does not show LoginRoute"
  if [ -n "${WINDOW_SIZE:-}" ]; then
    # shellcheck disable=SC2086
    xdotool windowsize --sync "$WID" $WINDOW_SIZE || fail "the window could not be resized"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
  fi
  wait_for_paint
  # The address field sits in the middle of the window.
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2 - 2)) click 1
  sleep 0.3
  xdotool type --delay 20 "$EMAIL"
  xdotool key Return
  local link=""
  for _ in $(seq 1 300); do
    link="$(grep '^LINK ' "$WORK/server.out" 2>/dev/null | head -1 | cut -d' ' -f2-)"
    [ -n "$link" ] && break
    sleep 0.1
  done
  [ -n "$link" ] || fail "no login link was asked for"
  TOLVANE_BACKEND_URL="$URL" TOLVANE_BACKEND_KEY="$KEY" "$TOLVANE" "$link" >"$WORK/second.log" 2>&1 ||
    fail "the second start ended with $?"
  if [ "${WAIT_FOR_SCAFFOLD:-1}" = 1 ]; then
    wait_for_view MainScaffold 600 || fail "the main scaffold is not the screen after sign-in"
  fi
}

# Waits until the program's first load after the sign-in has ended (its log
# says "✅ Initial load completed in …"), for up to two minutes: a page that
# lists rows is clicked only once they are in. On a busy machine the load
# outlasted the view log's settling, and a click on a patient's row found
# the list still empty.
wait_for_first_load() {
  for _ in $(seq 1 1200); do
    grep -q "Initial load completed in " "$WORK/app.log" 2>/dev/null && return 0
    grep -q "Initial load failed" "$WORK/app.log" 2>/dev/null && fail "the first load failed"
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended during its first load"
    sleep 0.1
  done
  fail "the first load did not end within two minutes"
}

# Waits until the program's log has a line with the text $1, for up to $3
# seconds (15 by default); else fails with the message $2.
expect_logged() {
  for _ in $(seq 1 $((${3:-15} * 5))); do
    grep -qF "$1" "$WORK/app.log" && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for \"$1\""
    sleep 0.2
  done
  fail "$2"
}

# ---- steps through the window (after sign_in_by_link)

# Moves the pointer to screen coordinates x y and waits until it is there;
# a pointer already there is left where it is (nothing to wait for).
pointer_to() {
  local here
  here="$(xdotool getmouselocation 2>/dev/null | sed -E 's/^x:(-?[0-9]+) y:(-?[0-9]+).*/\1 \2/')"
  [ "$here" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

# A click at window coordinates, then a pause for the page to follow.
WINDOW_STEP=0
click() {
  pointer_to $((X + $1)) $((Y + $2))
  xdotool click 1
  sleep "${3:-1}"
  if [ -n "${TOLVANE_WINDOW_STEPS:-}" ]; then
    WINDOW_STEP=$((WINDOW_STEP + 1))
    screenshot
    cp "$WORK/shot.png" "$TOLVANE_WINDOW_STEPS/step-$WINDOW_STEP.png"
  fi
}
# How often the view log names `object`.
views_of() { grep -c "\"object\":\"$1\"" "$WORK/views.jsonl" 2>/dev/null; }
# Waits until the file (a log) has not grown for $2 seconds, at most 40 looks.
settle_file() {
  local before="" now=""
  for _ in $(seq 1 40); do
    now="$(wc -l <"$1")"
    [ "$now" = "$before" ] && return 0
    before="$now"
    sleep "$2"
  done
}
# Waits until the view log stays unchanged for two seconds (after the
# sign-in the program rebuilds its views once the first load is in).
settle_views() { settle_file "$WORK/views.jsonl" 2; }
# Clicks the segment of a segmented choice at x y (relative to the window)
# until it shows chosen — its pill white at the probe point px py — at most
# three times, each try looking for up to 7.5 s: a busy program may still be
# building the page under the first click, and a click on a chosen segment
# changes nothing. Also for a tab whose underline turns white when chosen.
# An optional fifth argument is the failure's message.
click_segment_until_chosen() {
  local x=$1 y=$2 px=$3 py=$4 message=${5:-} shade
  for _ in 1 2 3; do
    click "$x" "$y" 0.5
    for _ in $(seq 1 15); do
      screenshot
      shade="$(pixel $((X + px)) $((Y + py)))"
      [ "${shade,,}" = ffffff ] && return 0
      sleep 0.5
    done
  done
  fail "${message:-the segment at $x,$y does not show chosen} (the probe reads $shade)"
}

# Clicks until the view log names `object` once more, at most three times
# (a busy machine may still be building the page under the first click).
click_until_view() {
  local object="$1"
  shift
  local before
  before="$(views_of "$object")"
  # A busy program may build the view for many seconds, and a click made
  # meanwhile lands on the view once it shows: each try waits 15 s, and the
  # next one only clicks after the program's log has come to rest.
  for try in 1 2 3; do
    if [ "$try" != 1 ]; then
      settle_file "$WORK/app.log" 1
      [ "$(views_of "$object")" -gt "$before" ] && return 0
    fi
    click "$@"
    for _ in $(seq 1 150); do
      [ "$(views_of "$object")" -gt "$before" ] && return 0
      kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for $object"
      sleep 0.1
    done
  done
  fail "the click at $1,$2 did not open $object"
}
# Runs the command (the words after the first three) and waits until the
# window's pixel at px py changes (a dialog or menu opened or closed there),
# for up to 15 s; else fails with the message.
change_at() {
  local px="$1" py="$2" message="$3"
  shift 3
  screenshot
  local before
  before="$(pixel $((X + px)) $((Y + py)))"
  "$@"
  for _ in $(seq 1 60); do
    screenshot
    [ "$(pixel $((X + px)) $((Y + py)))" != "$before" ] && { sleep 0.3; return 0; }
    sleep 0.25
  done
  fail "$message"
}
# Clicks at x y and waits until the window's pixel at px py changes.
click_then_change() { change_at "$3" "$4" "$5" click "$1" "$2" 0.25; }
# Clicks at x y until the window's pixel at px py changes (the tab, section
# or dialog shown there), at most three tries of 15 s each, the next one
# once the program's log has come to rest: a busy program may rebuild the
# page under the first click and lose it, and the next step's click would
# then land on the page still shown (on two busy cores a lost tab click once
# sent the next click into the practice's master data).
click_until_change() {
  local x=$1 y=$2 px=$3 py=$4 message=$5 before try
  screenshot
  before="$(pixel $((X + px)) $((Y + py)))"
  for try in 1 2 3; do
    [ "$try" = 1 ] || settle_file "$WORK/app.log" 1
    click "$x" "$y" 0.25
    for _ in $(seq 1 60); do
      screenshot
      [ "$(pixel $((X + px)) $((Y + py)))" != "$before" ] && { sleep 0.3; return 0; }
      sleep 0.25
    done
  done
  fail "$message"
}
# The pixels of the last screenshot's rectangle w h x y (of the screen), one
# line "red green blue" each, row by row. ImageMagick's text listing of the
# same pixels took up to 5 s of CPU for a large rectangle (it names every
# pixel's colour); the raw bytes through od take a tenth of that.
shot_rgb() {
  convert "$WORK/shot.png" -crop "${1}x${2}+${3}+${4}" +repage -depth 8 rgb:- 2>/dev/null | od -An -v -tu1 -w3
}
# The pixels of the window's rectangle x y w h whose red, green and blue
# values ($3, $4, $5 in the condition) meet the condition, in a new screenshot.
pixels_where() {
  local condition=$5
  condition="${condition//\$3/r}"
  condition="${condition//\$4/g}"
  condition="${condition//\$5/b}"
  screenshot
  shot_rgb "$3" "$4" $((X + $1)) $((Y + $2)) |
    awk "{ r = \$1; g = \$2; b = \$3 } ($condition) { n++ } END { print n + 0 }"
}
# The reddish pixels (count badges, warning chips) in the window's rectangle x y w h.
red_pixels() { pixels_where "$1" "$2" "$3" "$4" '$3 > 170 && $4 < 110 && $5 < 110'; }
# The green pixels (status chips such as "Aktiv" or "Geplant"; not the
# teal of the surfaces, whose blue is close to its green).
green_pixels() { pixels_where "$1" "$2" "$3" "$4" '$4 > 110 && $3 < 120 && $5 < $4 - 40'; }
# Screenshots until more than <min> pixels of a kind (red_pixels,
# green_pixels, which take the screenshot) lie in the rectangle x y w h, for
# up to 15 s: a page redraws once its data is back, later on a busy machine.
# Prints the last count.
poll_pixels() {
  local kind=$1 min=$2 n=0
  shift 2
  for _ in $(seq 1 30); do
    n="$("$kind" "$@")"
    [ "${n:-0}" -gt "$min" ] && break
    sleep 0.5
  done
  echo "${n:-0}"
}
# Waits for a window whose name matches the pattern (a dialog), for up to 20 s; sets DIALOG.
wait_for_dialog() {
  DIALOG=""
  for _ in $(seq 1 200); do
    DIALOG="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)"
    [ -n "$DIALOG" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for the dialog $1"
    sleep 0.1
  done
  return 1
}
# The newest logged place of `object` in window coordinates: sets VX VY VW VH.
view_geometry() {
  local line
  line="$(grep "\"object\":\"$1\"" "$WORK/views.jsonl" | tail -1)"
  [ -n "$line" ] || return 1
  VX="$(sed -E 's/.*"x":([0-9-]+).*/\1/' <<<"$line")"
  VY="$(sed -E 's/.*"y":([0-9-]+).*/\1/' <<<"$line")"
  VW="$(sed -E 's/.*"width":([0-9]+).*/\1/' <<<"$line")"
  VH="$(sed -E 's/.*"height":([0-9]+).*/\1/' <<<"$line")"
}

# What the program's log shows of a fault that did not stop the test at
# once: a sanitizer's report, glibc's heap checks ("malloc(): …", "double
# free or corruption …"), an uncaught exception. Prints the first such line.
fault_in_log() {
  grep -m1 -E 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer|malloc\(\)|free\(\)|double free|corrupted (double-linked|size)|unaligned tcache|terminate called' \
    "$WORK/app.log" 2>/dev/null
}
# Fails when the program's log shows a fault (fault_in_log) or the program
# has ended; $1 names the step.
expect_running() {
  local line
  line="$(fault_in_log)"
  [ -z "$line" ] || fail "$1: the program reported a fault: $line"
  kill -0 "$APP_PID" 2>/dev/null || fail "$1: tolvane has ended"
}
# Closes the window by the caption's close button (the last 46 px of the
# top 32 px) and expects the program to end by itself with status 0 and no
# fault in its log.
close_and_expect_clean_exit() {
  expect_running "before closing the window"
  xdotool mousemove --sync $((X + WIDTH - 23)) $((Y + 16)) click 1
  for _ in $(seq 1 200); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$APP_PID" 2>/dev/null && fail "tolvane still runs 20 s after the close button"
  local code
  wait "$APP_PID"
  code=$?
  APP_PID=""
  local line
  line="$(fault_in_log)"
  [ -z "$line" ] || fail "the program reported a fault: $line"
  [ "$code" -eq 0 ] || fail "tolvane ended with $code after the close button"
}

# Waits until the program's log holds the line part $1 at least $3 times
# (1 unless told), 15 s at most; else fails with $2.
expect_logged() {
  local count="${3:-1}"
  for _ in $(seq 1 75); do
    [ "$(grep -cF "$1" "$WORK/app.log")" -ge "$count" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "tolvane ended while waiting for \"$1\""
    sleep 0.2
  done
  fail "$2"
}
# Picks the file $1 in the open file dialog: its name into the dialog's
# name field, Enter.
pick_file() {
  sleep 1.5
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  sleep 1.5
}
# Asks the practice server for its media rows and files until the answer is
# $1 (15 s); else fails with $2 and what the server holds.
expect_media() {
  local stored=""
  for _ in $(seq 1 75); do
    echo MEDIA >&3
    sleep 0.2
    stored="$(grep '^MEDIA ' "$WORK/server.out" | tail -1)"
    [ "$stored" = "$1" ] && return 0
  done
  fail "$2 (the backend holds: ${stored:-no answer})"
}
# From the calendar after sign-in to the page of the practice's first
# patient (Eva Meier of the patient page's practice), in a window of
# 1280 × 720: the patients' list by the side menu, her row, her header card.
open_first_patient_page() {
  wait_for_view CalendarRoute 100 || fail "the calendar is not the area after sign-in"
  wait_for_first_load
  settle_views
  click_until_view PatientsRoute 47 111 2
  click_until_view PatientDetailRoute 224 316 3
  wait_for_view patientHeaderCard 50 || fail "the patient page shows no header card"
  wait_for_paint
}

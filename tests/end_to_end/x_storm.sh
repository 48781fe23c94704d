#!/usr/bin/env bash
# Twenty thousand random clicks and key presses in fast bursts on the real binary under a real X
# server: it stays up, answers within a second afterwards, holds its memory, and the quit shortcut
# still ends it cleanly. ZUMORI_X_STORM_SEED replays a storm, ZUMORI_X_STORM_EVENTS sets its length.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
events=${ZUMORI_X_STORM_EVENTS:-20000}
seed=${ZUMORI_X_STORM_SEED:-$RANDOM$RANDOM}
burst=500
warm_up_bursts=10
allowed_growth_kib=5120
# miniOval1's centre: the 9 key lights it, the space bar puts it back to rest. Neither cares
# whether the storm left Caps Lock on, which rightly silences the letters.
pad_x=363
pad_y=249
popup_x=732  # the instrument popup's centre
popup_y=41

source "$here/desktop.sh"
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
start_x_server
start_instrument "$work/errors"
echo "X storm seed $seed, $events events (replay: ZUMORI_X_STORM_SEED=$seed)"

# Which instrument is chosen decides how many samples are in memory, megabytes up or down; so both
# readings are taken with the first instrument chosen, picked as a player would pick it.
resident_with_first_instrument() {
  xdotool key --delay 0 Escape
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" $popup_x $((popup_y + menu_height)) click 1
  sleep 0.3
  xdotool key --delay 0 Home Return
  sleep 0.3
  resident_kib
}

# The space bar rests the pad and the 9 key lights it, each seen on screen within $1 seconds.
answers() {
  xdotool key --delay 0 space
  wait_for_colour $pad_x $pad_y "$1" "255 255 128" || return 1
  xdotool key --delay 0 9
  wait_for_colour $pad_x $pad_y "$1" "255 255 64"
}

# Without a sound device the instrument says so in a box of its own. The box must leave the
# keyboard with the window: it keeps the focus and plays straight away.
if [ -n "$(message_box 2)" ]; then
  echo "a message box is showing: $(grep -A1 '^zumori:' "$work/errors" | tr '\n' ' ')"
fi
[ "$(xdotool getwindowfocus)" = "$window" ] || { echo "the window lost the keyboard at start-up" >&2; exit 1; }
answers 1

/usr/bin/python3 "$here/x_storm_events.py" "$seed" "$events" "$window" "$menu_height" "$burst" "$work/burst"
scripts=("$work"/burst*.xdo)
if [ ${#scripts[@]} -lt $warm_up_bursts ]; then warm_up_bursts=${#scripts[@]}; fi
started=$(date +%s%N)
bursts=0
for script in "${scripts[@]}"; do
  xdotool "$script"
  sleep 0.1
  kill -0 "$zumori_pid" 2>/dev/null || { echo "ZUMORI died in burst $bursts" >&2; exit 1; }
  bursts=$((bursts + 1))
  if [ "$bursts" -eq "$warm_up_bursts" ]; then
    warm_kib=$(resident_with_first_instrument)
  fi
done
echo "$events events in $bursts bursts, $((($(date +%s%N) - started) / 1000000)) ms"

# As a window manager would on a click: the window gets the keyboard back from whatever the
# storm clicked last, and a click on its background closes any popup left open.
xdotool key --delay 0 Escape
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 600 $((150 + menu_height)) click 1

# The bursts come faster than any player plays, and a slow build on a busy machine can still be
# working through the last of them. Until it has, keys typed now can reach a popup that the storm
# opened and that it has not yet closed (that popup holds the keyboard), and are lost there as a
# player's would be: so knock until it answers, then it must answer within a second.
caught_up=$(date +%s%N)
for _ in $(seq 30); do
  answers 1 2>/dev/null && break
done
echo "caught up with the storm in $((($(date +%s%N) - caught_up) / 1000000)) ms"
answers 1
end_kib=$(resident_with_first_instrument)
echo "resident memory ${warm_kib} KiB after the first $((warm_up_bursts * burst)) events, ${end_kib} KiB at the end"
# A sanitizer build keeps freed memory in quarantine, so there its leak check at exit stands in.
if [ -z "${ZUMORI_SANITIZED:-}" ] && [ $((end_kib - warm_kib)) -ge $allowed_growth_kib ]; then
  echo "resident memory grew by $((end_kib - warm_kib)) KiB" >&2
  exit 1
fi
if grep ' failed: ' "$work/errors"; then
  echo "a handler failed during the storm" >&2
  exit 1
fi
quit_within 1 || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }

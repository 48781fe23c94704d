#!/usr/bin/env bash
# With no audio output at all, the real binary under a real X server tells the player in a box
# that hides none of the window: the box sits beside it, and a click on the middle pad still
# lights that pad.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
pad_x=348  # Oval1's centre, right in the middle of the window
pad_y=306

source "$here/desktop.sh"
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# No output can open: no PulseAudio server, an ALSA default device that does not exist, no JACK.
export HOME=$work PULSE_SERVER="unix:$work/no-server" JACK_DEFAULT_SERVER=zumori-test-none
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"

start_x_server
start_instrument "$work/errors"
box=$(message_box 5)
[ -n "$box" ] || { echo "no box told of the missing output: $(cat "$work/errors")" >&2; exit 1; }
grep -q '^zumori: No audio output could be opened' "$work/errors"

eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/window_/')"
eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/box_/')"
if ((box_X < window_X + window_WIDTH && window_X < box_X + box_WIDTH &&
     box_Y < window_Y + window_HEIGHT && window_Y < box_Y + box_HEIGHT)); then
  echo "the box (${box_WIDTH}x${box_HEIGHT} at $box_X,$box_Y) covers part of the window" >&2
  exit 1
fi

wait_for_colour $pad_x $pad_y 1 "255 128 128"
xdotool mousemove --window "$window" $pad_x $((pad_y + menu_height)) click 1
wait_for_colour $pad_x $pad_y 1 "255 0 0"
quit_within 1

#!/usr/bin/env bash
# The real binary as a native Wayland client of a headless Weston of this test's own: the window
# shows whole at its fixed size (the compositor is asked for one size as both its least and its
# most), stays up with nothing on standard error, and a SIGTERM ends it within a second, taking its
# window with it. Weston's headless back end
# injects no input, so the clicks, keys and Ctrl+Q on Wayland are in-process tests.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
# The window: the 1050 × 500 content area under the 4-pixel menu bar, as on X11.
window_size="1050 504"
output_width=1280
output_height=800

source "$here/weston.sh"
source "$here/sound_servers.sh"
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${recorder_pid:-}" "${pulse_pid:-}" 2>/dev/null || true; stop_pipewire; stop_weston; rm -rf "$work"' EXIT
export HOME=$work

start_weston "$work"
# What the client asks of the compositor, from the start.
weston-debug proto >"$work/protocol" 2>&1 &
recorder_pid=$!
sleep 0.5
# With a sound server of its own (whichever this machine has) the instrument has nothing to
# complain about; without one, only the sound's complaints are allowed.
own_sound=yes
if command -v pulseaudio >/dev/null; then
  start_pulseaudio "$work"
elif command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null; then
  start_pipewire "$work"
else
  own_sound=
  export PULSE_SERVER="unix:$work/no-server"
fi

# No MIDI ports: without a sequencer here, their one line on standard error is not Wayland's.
"$binary" --midi=none 2>"$work/errors" &
zumori_pid=$!
ours() { toplevels | awk -v pid="$zumori_pid" '$1 == pid'; }
for _ in $(seq 200); do
  [ -n "$(ours)" ] && break
  kill -0 "$zumori_pid" 2>/dev/null || break
  sleep 0.05
done
shown=$(ours)
[ -n "$shown" ] || { echo "no window of ZUMORI showed on Weston: $(cat "$work/errors")" >&2; exit 1; }
echo "Weston shows: $shown"
[ "$(wc -l <<<"$shown")" -eq 1 ] || { echo "more than the one window showed" >&2; exit 1; }
read -r _ title x1 y1 x2 y2 width height <<<"$shown"
[ "$title" = ZUMORI ] || { echo "the window is titled '$title'" >&2; exit 1; }
[ "$width $height" = "$window_size" ] || { echo "the window is $width × $height, not $window_size" >&2; exit 1; }
((x1 >= 0 && y1 >= 0 && x2 <= output_width && y2 <= output_height)) ||
  { echo "the window ($x1,$y1 to $x2,$y2) is not wholly on the screen" >&2; exit 1; }

# A while later it is still up, as it was, and has said nothing.
sleep 1
kill -0 "$zumori_pid" || { echo "ZUMORI ended by itself: $(cat "$work/errors")" >&2; exit 1; }
# One size asked for as the least and the most: the window's own.
sizes=$(grep -oE 'xdg_toplevel@[0-9]+\.set_(min|max)_size\([0-9]+, [0-9]+\)' "$work/protocol" | tail -n 2)
least=$(grep -oE 'set_min_size\([0-9]+, [0-9]+\)' <<<"$sizes" | grep -oE '[0-9]+, [0-9]+' || true)
most=$(grep -oE 'set_max_size\([0-9]+, [0-9]+\)' <<<"$sizes" | grep -oE '[0-9]+, [0-9]+' || true)
[ -n "$least" ] && [ "$least" = "$most" ] || { echo "the window is not of one fixed size: $sizes" >&2; exit 1; }
[ "${least/, / }" = "$window_size" ] || { echo "the size asked for is $least, not $window_size" >&2; exit 1; }
echo "asked the compositor for $least as both its least and its most size"
[ "$(ours)" = "$shown" ] || { echo "the window changed to: $(ours)" >&2; exit 1; }
complaints='qt\.|QPA|[Ww]ayland|xdg|Failed to create|Could not|[Ww]arning'
if [ -n "$own_sound" ]; then
  [ ! -s "$work/errors" ] || { echo "ZUMORI wrote on standard error:" >&2; cat "$work/errors" >&2; exit 1; }
elif grep -E "$complaints" "$work/errors" | grep -v -e '^fluidsynth:' -e '^zumori: No audio output'; then
  echo "ZUMORI complained about the display" >&2
  exit 1
fi

# A SIGTERM (a session ending, `kill`) ends it within a second, as cleanly as Ctrl+Q.
kill -TERM "$zumori_pid"
status=
# Under the sanitizers every allocation is unwound in full (see the test's ASAN_OPTIONS), which
# makes the leak check at exit take seconds of its own.
polls=20
[ -z "${ZUMORI_SANITIZED:-}" ] || polls=200
for _ in $(seq "$polls"); do
  if ! kill -0 "$zumori_pid" 2>/dev/null; then
    status=0
    wait "$zumori_pid" || status=$?
    break
  fi
  sleep 0.05
done
[ -n "$status" ] || { echo "ZUMORI was still running $((polls / 20)) s after SIGTERM" >&2; exit 1; }
zumori_pid=
[[ "$status" == 0 ]] || { echo "ZUMORI ended with status $status:" >&2; cat "$work/errors" >&2; exit 1; }
[ -z "$(toplevels | awk '$2 == "ZUMORI"')" ] || { echo "its window stayed on the screen" >&2; exit 1; }
[ ! -s "$work/errors" ] || [ -z "$own_sound" ] || { echo "ZUMORI wrote on standard error:" >&2; cat "$work/errors" >&2; exit 1; }
echo "ZUMORI ended with status $status"

#!/usr/bin/env bash
# The audio output failing while notes play: the real binary sounds through a PulseAudio server of
# this test's own, which is killed mid-phrase. The instrument stays up and answers, the pads still
# light, and the quit shortcut still ends it cleanly, leaving no stream behind.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
pad_x=348  # Oval1's centre: x lights it, the space bar puts it back to rest
pad_y=306
# Closing a PulseAudio stream waits for the server to take the last period; against a null sink,
# right after playing, that has been seen to take 1.3 s.
quit_seconds=3

source "$here/desktop.sh"
if ! command -v pulseaudio >/dev/null; then
  echo "no PulseAudio server to start here (a PipeWire desktop brings its own)"
  exit 77
fi
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${pulse_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A sound server that plays into nothing, private to this test.
export HOME=$work XDG_RUNTIME_DIR=$work PULSE_SERVER="unix:$work/sound"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  -L module-null-sink -L "module-native-protocol-unix socket=$work/sound auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null || { cat "$work/pulse.log" >&2; exit 1; }

start_x_server
phrase() { xdotool key --delay 20 x c v b n m comma period q w e r t y u i; }
streams() { pactl list short sink-inputs; }

# First a clean evening: the stream opens with the first note and is gone once the instrument quits.
start_instrument "$work/errors"
xdotool key --delay 0 x
for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
[ -n "$(streams)" ] || { echo "ZUMORI never opened a stream: $(cat "$work/errors")" >&2; exit 1; }
phrase
quit_within $quit_seconds || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }
[ -z "$(streams)" ] || { echo "a stream was left behind: $(streams)" >&2; exit 1; }

# Then the server freezes in the middle of a phrase: the output's writes never return, yet the
# quit shortcut still ends the instrument, after the longest wait a closing stream is given.
start_instrument "$work/errors"
xdotool key --delay 0 x
for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
phrase
kill -STOP "$pulse_pid"
phrase
quit_within $((quit_seconds + 1)) || { kill -CONT "$pulse_pid"; echo "ZUMORI hung on a frozen sound server" >&2; exit 1; }
kill -CONT "$pulse_pid"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done

# Then the server dies in the middle of a phrase.
start_instrument "$work/errors"
xdotool key --delay 0 x
for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
[ -n "$(streams)" ] || { echo "ZUMORI never opened a stream: $(cat "$work/errors")" >&2; exit 1; }
phrase
kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=
phrase
sleep 0.5
kill -0 "$zumori_pid" || { echo "ZUMORI died with its audio output" >&2; exit 1; }

xdotool key --delay 0 space
wait_for_colour $pad_x $pad_y 1 "255 128 128"
xdotool key --delay 0 x
wait_for_colour $pad_x $pad_y 1 "255 0 0"
echo "what ZUMORI said: $(grep '^zumori:' "$work/errors" | tr '\n' ' ')"
quit_within $quit_seconds || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }

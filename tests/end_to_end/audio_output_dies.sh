#!/usr/bin/env bash
# The audio output failing while notes play: the real binary sounds through a PulseAudio server of
# this test's own, which freezes, and then is killed, mid-phrase. The instrument stays up and
# answers, the pads still light, the player is told once, and the quit shortcut still ends it
# quickly and cleanly, leaving no stream behind.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
pad_x=348  # Oval1's centre: x lights it, the space bar puts it back to rest
pad_y=306
quit_seconds=1

source "$here/desktop.sh"
source "$here/sound_server.sh"
begin_private_sound_test

# A sound server that plays into nothing, private to this test.
start_sound_server

start_x_server
phrase() { xdotool key --delay 20 x c v b n m comma period q w e r t y u i; }
# Starts the instrument and plays a note: its stream opens with the first note.
start_playing() {
  start_instrument "$work/errors"
  xdotool key --delay 0 x
  for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
  [ -n "$(streams)" ] || { echo "ZUMORI never opened a stream: $(cat "$work/errors")" >&2; return 1; }
}
# The player is told within a second or two of the first note that went unheard, and only once,
# however much more is played.
told_once() {
  for _ in $(seq 60); do grep -q "$lost" "$work/errors" && break; sleep 0.05; done
  phrase
  local told
  told=$(grep -c "$lost" "$work/errors" || true)
  [ "$told" -eq 1 ] || { echo "the lost output was reported $told times: $(cat "$work/errors")" >&2; return 1; }
}

# First a clean evening: the stream is gone once the instrument quits.
start_playing
phrase
quit_within $quit_seconds || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }
[ -z "$(streams)" ] || { echo "a stream was left behind: $(streams)" >&2; exit 1; }
! grep "$lost" "$work/errors" || { echo "a healthy output was reported lost" >&2; exit 1; }

# Then the server freezes in the middle of a phrase: the output's writes never return, yet the
# quit shortcut still ends the instrument at once.
start_playing
phrase
kill -STOP "$pulse_pid"
phrase
told_once
quit_within $quit_seconds || { kill -CONT "$pulse_pid"; echo "ZUMORI hung on a frozen sound server" >&2; exit 1; }
kill -CONT "$pulse_pid"
server_answers

# Then the server dies in the middle of a phrase.
start_playing
phrase
kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=
phrase
kill -0 "$zumori_pid" || { echo "ZUMORI died with its audio output" >&2; exit 1; }
told_once

xdotool key --delay 0 space
wait_for_colour $pad_x $pad_y 1 "255 128 128"
xdotool key --delay 0 x
wait_for_colour $pad_x $pad_y 1 "255 0 0"
quit_within $quit_seconds || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }

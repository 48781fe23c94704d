#!/usr/bin/env bash
# The binary's own options. --help says how to connect ZUMORI over MIDI and quits at once, with no
# display at all; an option it cannot take ends it with code 2 before anything starts; --no-sound
# switches its own synthesiser off, so on a machine with no audio output there is nothing to tell.
set -euo pipefail
binary=$1
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --help >"$work/help"
for expected in '--midi=' 'auto, alsa, jack or none' '--no-sound' 'aconnect' 'jack_connect' 'ZUMORI in:MIDI in'; do
  grep -qF -- "$expected" "$work/help" || { echo "--help does not mention $expected" >&2; exit 1; }
done

status=0
"$binary" --midi=sometimes 2>"$work/refused" || status=$?
[ "$status" -eq 2 ] || { echo "--midi=sometimes ended with $status, not 2" >&2; exit 1; }
grep -q "sometimes" "$work/refused"

# No output can open: no PulseAudio server, an ALSA default device that does not exist, no JACK.
export HOME=$work PULSE_SERVER="unix:$work/no-server" JACK_DEFAULT_SERVER=zumori-test-none QT_QPA_PLATFORM=offscreen
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"
lost='No audio output could be opened'

# Tenths of a second until the binary, started with the given options, says no output opened; 0
# when it has not said so after $1 tenths.
told_within() {
  local limit=$1
  shift
  # Emptied here, not only by the redirection below: that runs in the child, which a busy machine
  # may not schedule before the first look, and the last run's words would be read as this one's.
  : >"$work/errors"
  "$binary" "$@" 2>"$work/errors" &
  zumori_pid=$!
  local told=0
  for tenth in $(seq "$limit"); do
    if grep -q "$lost" "$work/errors"; then
      told=$tenth
      break
    fi
    sleep 0.1
  done
  kill "$zumori_pid"
  wait "$zumori_pid" 2>/dev/null || true
  echo "$told"
}

# The same machine without the option does tell, so the check below can fail; with it, nothing is
# told in twice that time.
told=$(told_within 300 --midi=none)
[ "$told" -gt 0 ] || { echo "the missing output was never told: $(cat "$work/errors")" >&2; exit 1; }
[ "$(told_within $((2 * told + 10)) --midi=none --no-sound)" -eq 0 ] || {
  echo "--no-sound still opened the synthesiser" >&2
  exit 1
}

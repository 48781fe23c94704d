#!/usr/bin/env bash
# The audio driver the player chose is the one the real binary plays through, and the only one it
# tries. With a PulseAudio server of the test's own up: JACK remembered in the preferences leaves
# ZUMORI silent, told which driver failed, with no stream on PulseAudio; --audio-driver pulseaudio
# over that remembered choice plays middle C through PulseAudio.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
rate=48000
middle_c=60
jack_failed='^zumori: The audio driver chosen, JACK, could not be opened'

source "$here/desktop.sh"
source "$here/sound_server.sh"
require_pulseaudio
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${recorder:-}" "${pulse_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Only PulseAudio could open: ALSA's default device does not exist, nor do JACK and PipeWire servers.
use_private_sound_server
export JACK_DEFAULT_SERVER=zumori-test-none PIPEWIRE_REMOTE="$work/no-pipewire"
unset XDG_CONFIG_HOME
export QT_LOGGING_RULES=zumori.output.debug=true  # each retry of the output told
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"
mkdir -p "$work/.config/io.github.zumori.Zumori"
printf '[sound]\naudio-driver=jack\n[midi]\nbackend=none\n' >"$work/.config/io.github.zumori.Zumori/preferences.conf"

start_sound_server
start_x_server

# The remembered driver: JACK only, never PulseAudio behind the player's back.
start_instrument "$work/errors-jack"
for _ in $(seq 100); do grep -q "$jack_failed" "$work/errors-jack" && break; sleep 0.05; done
grep -q "$jack_failed" "$work/errors-jack" || { echo "not told JACK failed: $(cat "$work/errors-jack")" >&2; exit 1; }
wait_for_retries "$work/errors-jack" 3 5  # JACK again and again, and nothing else
[ -z "$(streams)" ] || { echo "JACK was chosen, yet a PulseAudio stream opened: $(streams)" >&2; exit 1; }
quit_within 2

# The command line over the remembered choice, for this run.
zumori_options=(--audio-driver pulseaudio)
start_instrument "$work/errors-pulse"
for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
[ -n "$(streams)" ] || { echo "no PulseAudio stream opened: $(cat "$work/errors-pulse")" >&2; exit 1; }
parec --device=null.monitor --raw --format=s16le --rate=$rate --channels=1 --latency-msec=20 >"$work/heard.raw" &
recorder=$!
# A fifth of a second of the monitor's silence first: the recorder's own start is past.
[ "$(bytes_from "$work/heard.raw" 0 $((rate * 2 / 5)) 10 | wc -c)" -eq $((rate * 2 / 5)) ] ||
  { echo "the recorder never recorded" >&2; exit 1; }
# Prints the note heard in the second and a half after x plays middle C, and its level.
hear_x() {
  local from
  from=$(($(stat -c %s "$work/heard.raw") / 2 * 2))
  xdotool key --delay 0 x
  bytes_from "$work/heard.raw" "$from" $((rate * 2 * 3 / 2)) 5 | "$here/pitch.py" $rate
}
# A machine busy with other work can break up what the server records; a player would play the
# note again, and so does the test, up to three times.
for _ in 1 2 3; do
  read -r note level < <(hear_x)
  echo "heard note $note at level ${level:-0} through PulseAudio"
  heard_as "$note" "$middle_c" && break
done
kill "$recorder"
wait "$recorder" 2>/dev/null || true
recorder=
heard_as "$note" "$middle_c" || { echo "heard note $note, not middle C ($middle_c)" >&2; exit 1; }
! grep -q '^zumori:' "$work/errors-pulse" || { echo "ZUMORI reported: $(cat "$work/errors-pulse")" >&2; exit 1; }
quit_within 2

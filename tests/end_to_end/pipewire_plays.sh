#!/usr/bin/env bash
# The real binary under a real X server plays into PipeWire through a stream of its own, as on most
# desktops today: a PipeWire of this test's own with two null sinks. Middle C is heard at its pitch
# on the default sink; when the desktop's default output changes, the sound moves there; and the
# quit shortcut still ends the instrument within a second.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
rate=48000
middle_c=60  # the note the key x plays
record_seconds=1.5

source "$here/desktop.sh"
source "$here/sound_servers.sh"
# About sound only: without a sequencer here, the MIDI ports' one line on standard error would be
# all this test reads there.
zumori_options=(--midi=none)
if ! command -v pipewire-pulse >/dev/null || ! command -v wireplumber >/dev/null; then
  echo "no PipeWire PulseAudio service to start here (a PulseAudio desktop keeps its own server)"
  exit 77
fi
work=$(mktemp -d)
recorders=()
trap 'kill "${zumori_pid:-}" "${recorders[@]}" "${xvfb_pid:-}" 2>/dev/null || true; stop_pipewire; rm -rf "$work"' EXIT

start_pipewire "$work"
start_x_server
start_instrument "$work/errors"

# Records every sink's monitor while the key x plays middle C, then prints "sink note level" for
# each: the note heard there, or "silent".
play_and_listen() {
  local sink
  recorders=()
  for sink in "${pipewire_sinks[@]}"; do
    parecord --device="$sink.monitor" --raw --format=s16le --rate=$rate --channels=1 --latency-msec=20 \
      "$work/$sink.raw" &
    recorders+=($!)
  done
  sleep 0.3
  xdotool key --delay 0 x
  sleep "$record_seconds"
  kill -INT "${recorders[@]}"
  wait "${recorders[@]}" 2>/dev/null || true
  recorders=()
  for sink in "${pipewire_sinks[@]}"; do
    echo "$sink $("$here/pitch.py" $rate <"$work/$sink.raw")"
  done
}

# Expects middle C on the sink $2 and silence on the others, from the lines play_and_listen printed ($1).
heard_only_on() {
  local heard=$1 wanted=$2 sink note level
  while read -r sink note level; do
    if [ "$sink" = "$wanted" ]; then
      heard_as "$note" "$middle_c" || { echo "$sink heard note $note (level $level), not $middle_c" >&2; return 1; }
    else
      [ "$note" = silent ] || { echo "$sink, not the default output, heard note $note (level $level)" >&2; return 1; }
    fi
  done <<<"$heard"
}

heard=$(play_and_listen)
echo "default ${pipewire_sinks[0]}: $(tr '\n' ';' <<<"$heard")"
heard_only_on "$heard" "${pipewire_sinks[0]}"

# The player switches the desktop's output, as its sound settings do, while a note rings: the
# open stream moves to the new default within a second.
sink_index() { pactl list short sinks | awk -v name="$1" '$2 == name { print $1 }'; }
stream_sinks() { pactl list short sink-inputs | awk '{ print $2 }' | sort -u; }
xdotool key --delay 0 x
for _ in $(seq 40); do [ -n "$(stream_sinks)" ] && break; sleep 0.05; done
[ "$(stream_sinks)" = "$(sink_index "${pipewire_sinks[0]}")" ] ||
  { echo "ZUMORI's stream plays on sink '$(stream_sinks)', not on the default" >&2; exit 1; }
# The stream is ZUMORI's own PipeWire node, not FluidSynth's through the PulseAudio service.
[[ "$(pactl list sink-inputs)" == *'node.name = "zumori"'* ]] ||
  { echo "the stream playing is not ZUMORI's own PipeWire output: $(pactl list sink-inputs)" >&2; exit 1; }
pactl set-default-sink "${pipewire_sinks[1]}"
for _ in $(seq 20); do [ "$(stream_sinks)" = "$(sink_index "${pipewire_sinks[1]}")" ] && break; sleep 0.05; done
[ "$(stream_sinks)" = "$(sink_index "${pipewire_sinks[1]}")" ] ||
  { echo "ZUMORI's stream stayed on sink '$(stream_sinks)' after the default changed" >&2; exit 1; }
sleep 0.5
heard=$(play_and_listen)
echo "default ${pipewire_sinks[1]}: $(tr '\n' ';' <<<"$heard")"
heard_only_on "$heard" "${pipewire_sinks[1]}"

# And back, through WirePlumber's own tool.
wpctl set-default "$(pw-cli info "${pipewire_sinks[0]}" | awk '/^\tid: / { print $2; exit }')"
sleep 0.5
heard=$(play_and_listen)
echo "default ${pipewire_sinks[0]} again: $(tr '\n' ';' <<<"$heard")"
heard_only_on "$heard" "${pipewire_sinks[0]}"

quit_within 1 || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }
! grep -q '^zumori:' "$work/errors" || { echo "ZUMORI reported: $(cat "$work/errors")" >&2; exit 1; }

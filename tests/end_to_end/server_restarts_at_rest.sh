#!/usr/bin/env bash
# The sound server restarts while ZUMORI is idle, as a desktop update, a Bluetooth profile switch or
# `systemctl --user restart pipewire` does: the real binary sounds through a server of this test's
# own ($2: pulseaudio, pipewire, or jack on its dummy back end), which is killed while nothing is
# played and started again. The first pad the player clicks 2.5 s after the server is back sounds
# at its pitch, and the player is told once that the sound stopped, and then that it is back.
set -euo pipefail
binary=$1
server=$2
ear=$3  # the tests' JACK ear (jack_ear)
here=$(cd "$(dirname "$0")" && pwd)
rate=48000
middle_c=60  # Oval1's note
pad_x=348    # Oval1's centre
pad_y=306
players_pause_ms=2500                # from the server being back to the click: the player's, not a wait for ZUMORI
heard_bytes=$((rate * 2 * 3 / 2))   # a second and a half of 16-bit mono after the click
lost='^zumori: The audio output stopped while playing'
back='^zumori: The sound is back'

source "$here/desktop.sh"
source "$here/sound_servers.sh"
# About sound only: without a sequencer here, the MIDI ports' one line on standard error would be
# all this test reads there.
zumori_options=(--midi=none)

case $server in
  pulseaudio)
    command -v pulseaudio >/dev/null || { echo "no PulseAudio server to start here"; exit 77; }
    start_server() { start_pulseaudio "$work"; }
    kill_server() {
      kill -KILL "$pulse_pid"
      wait "$pulse_pid" 2>/dev/null || true
      pulse_pid=
    }
    stop_server() { [ -z "${pulse_pid:-}" ] || kill_server; }
    monitor=null.monitor
    ;;
  pipewire)
    if ! command -v pipewire-pulse >/dev/null || ! command -v wireplumber >/dev/null; then
      echo "no PipeWire with its session manager and PulseAudio service to start here"
      exit 77
    fi
    start_server() { start_pipewire "$work"; }
    # The server dies first, as in a crash or an update that replaces it; its session manager and
    # PulseAudio service go with it and start again, as systemd restarts them together.
    kill_server() { crash_pipewire; }
    stop_server() { stop_pipewire; }
    monitor="${pipewire_sinks[0]}.monitor"
    ;;
  jack)
    command -v jackd >/dev/null || { echo "no JACK server to start here"; exit 77; }
    start_server() { start_jack "zumori-e2e-jack-$$" "$work/jack.log"; }
    kill_server() {
      kill -KILL "$jack_pid"
      wait "$jack_pid" 2>/dev/null || true
      jack_pid=
    }
    stop_server() {
      [ -n "${jack_pid:-}" ] || return 0
      kill "$jack_pid" 2>/dev/null || true
      wait "$jack_pid" 2>/dev/null || true
    }
    ;;
  *)
    echo "usage: $0 BINARY pulseaudio|pipewire|jack JACK_EAR" >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
recorder=
trap 'kill "${zumori_pid:-}" "${recorder:-}" "${xvfb_pid:-}" 2>/dev/null || true; stop_server; rm -rf "$work"' EXIT
# Only the server under test can take ZUMORI's sound: no other server is where it looks, and ALSA's
# default device does not exist.
export HOME=$work XDG_RUNTIME_DIR=$work
export PULSE_SERVER="unix:$work/no-pulseaudio" PIPEWIRE_REMOTE="$work/no-pipewire" JACK_DEFAULT_SERVER=zumori-test-none
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts recording what the server plays into heard.raw, as 16-bit mono. A monitor's first samples
# come a second or two after the recorder connects, on a null sink nothing else plays into.
begin_recording() {
  : >"$work/heard.raw"
  if [ "$server" = jack ]; then
    "$ear" record >"$work/heard.raw" 2>"$work/ear.log" &
  else
    parec --device="$monitor" --raw --format=s16le --rate=$rate --channels=1 --latency-msec=20 >"$work/heard.raw" &
  fi
  recorder=$!
}

# Waits up to ten seconds for the recording to run.
recording_runs() {
  [ "$(bytes_from "$work/heard.raw" 0 1 10 | wc -c)" -eq 1 ] && return 0
  echo "the recorder on $server never recorded" >&2
  return 1
}

stop_recording() {
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  recorder=
}

# Whether ZUMORI's output is open on the server: its stream there, or its JACK port joined by the ear.
output_open() {
  if [ "$server" = jack ]; then
    grep -q '^listening' "$work/ear.log"
  else
    [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]
  fi
}

# Waits up to $1 seconds for ZUMORI's output to open on the server: for the ear's word that it
# joined it, or for the server's own event of a new stream.
wait_for_output() {
  if [ "$server" = jack ]; then
    wait_for_line "$work/ear.log" '^listening' "$1"
    return
  fi
  pactl subscribe >"$work/events" 2>/dev/null &
  local events=$! status=0
  # A stream that came before the subscription took hold is seen by the last look.
  output_open || wait_for_line "$work/events" "'new' on sink-input" "$1" || output_open || status=1
  kill "$events" 2>/dev/null || true
  wait "$events" 2>/dev/null || true
  return $status
}

# Clicks Oval1, and prints the note heard in the second and a half after the click and its level.
note_of_a_click() {
  local from
  from=$(($(stat -c %s "$work/heard.raw") / 2 * 2))
  xdotool mousemove --window "$window" $pad_x $((pad_y + menu_height)) click 1
  bytes_from "$work/heard.raw" "$from" "$heard_bytes" 5 | "$here/pitch.py" $rate
}

# Expects middle C from a click on Oval1 now; $1 says when. The click must be heard. A machine busy
# with other work can break up what the server records, so that a note heard is not made out at its
# pitch: then the pad is clicked again, as a player would, up to three times. Silence is never put
# down to that.
expect_middle_c() {
  local note level tries=1
  while true; do
    read -r note level < <(note_of_a_click)
    echo "$1: heard note $note at level ${level:-0}"
    heard_as "$note" "$middle_c" && return 0
    [ "$note" != silent ] && ((tries++ < 3)) || break
  done
  echo "$1, the pad sounded note $note, not middle C ($middle_c); ZUMORI said:" >&2
  cat "$work/errors" >&2
  return 1
}

start_server
start_x_server
start_instrument "$work/errors"
begin_recording
recording_runs
wait_for_output 10 || { echo "ZUMORI's output never opened on $server: $(cat "$work/errors")" >&2; exit 1; }
expect_middle_c "before the restart"
stop_recording

# The restart, with nothing played from the moment the server dies until the click.
kill_server
start_server
back_at=$(now_ms)
begin_recording
# The player's pause: a person's wait, not one for ZUMORI. Meanwhile when ZUMORI's output opened
# again is noted as it happens, not waited for.
{ wait_for_output $((players_pause_ms / 1000 + 1)) && now_ms >"$work/reopened"; } &
noting=$!
sleep "$(printf '%d.%03d' $((players_pause_ms / 1000)) $((players_pause_ms % 1000)))"
reopened_ms=
[ ! -s "$work/reopened" ] || reopened_ms=$(($(cat "$work/reopened") - back_at))
pkill -P "$noting" 2>/dev/null || true
kill "$noting" 2>/dev/null || true
wait "$noting" 2>/dev/null || true
echo "ZUMORI's output was open again ${reopened_ms:-more than $players_pause_ms} ms after $server was back"
recording_runs
expect_middle_c "$(($(now_ms) - back_at)) ms after $server was back"
stop_recording

told=$(grep -c "$lost" "$work/errors" || true)
[ "$told" -eq 1 ] || { echo "the player was told of the lost output $told times: $(cat "$work/errors")" >&2; exit 1; }
wait_for_line "$work/errors" "$back" 2 || true
[ "$(grep -c "$back" "$work/errors" || true)" -eq 1 ] ||
  { echo "the player was not told once that the sound is back: $(cat "$work/errors")" >&2; exit 1; }
quit_within 1 || { echo "what ZUMORI wrote last:" >&2; tail -n 40 "$work/errors" >&2; exit 1; }

#!/usr/bin/env bash
# The sound comes back by itself: the real binary plays through a PulseAudio server of this test's
# own, which dies in the middle of a phrase and starts again on the same socket. The player is told
# once, the stream opens again within two seconds of the server, the next note sounds at its pitch,
# the stream follows the server's default output when it changes, and quitting takes under half a
# second, also while the output is being looked for.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
back_ms=2000
quit_ms=500
# The sanitizers' build quits more slowly (it checks every allocation at exit): 540 to 650 ms
# were seen while the output was being looked for again. The limit is for the instrument.
[ -z "${ZUMORI_SANITIZED:-}" ] || quit_ms=1500

source "$here/desktop.sh"
source "$here/sound_server.sh"
begin_private_sound_test

# Only PulseAudio can open: ALSA's default device does not exist, nor does a JACK server.
export JACK_DEFAULT_SERVER=zumori-test-none
export QT_LOGGING_RULES=zumori.output.debug=true  # each retry of the output told
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
phrase() { xdotool key --delay 20 x c v b n m comma period; }
# Records the named sink while the key is held for a second, and prints the pitch heard in Hz.
pitch_of_key_on() {
  local sink=$1 key=$2
  parec --raw --format=float32le --rate=48000 --channels=1 --latency-msec=20 --device="$sink.monitor" >"$work/heard.raw" &
  local recorder=$!
  # A fifth of a second of the monitor's silence first: the recorder's own start is past.
  for _ in $(seq 150); do (($(stat -c %s "$work/heard.raw") >= 48000 * 4 / 5)) && break; sleep 0.02; done
  local from
  from=$(stat -c %s "$work/heard.raw")
  xdotool keydown "$key"
  sleep 1
  xdotool keyup "$key"
  sleep 0.3
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  /usr/bin/python3 - "$work/heard.raw" "$from" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()[int(sys.argv[2]) // 4 * 4:]
sound = array.array("f", data[:len(data) // 4 * 4])
rate, window = 48000, 4800
onset = next((i for i, s in enumerate(sound) if abs(s) > 0.005), None)
if onset is None or len(sound) < onset + rate // 2:
    print(0)
    sys.exit()
part = sound[onset + rate // 20:]
alike = [sum(part[i] * part[i + lag] for i in range(window)) for lag in range(rate // 2000, rate // 50 + 2)]
best = max(alike)
for k in range(1, len(alike) - 1):
    if alike[k] >= 0.9 * best and alike[k] >= alike[k - 1] and alike[k] >= alike[k + 1]:
        print(round(rate / (k + rate // 2000)))
        break
else:
    print(0)
PY
}
expect_middle_c_on() {
  local hz
  hz=$(pitch_of_key_on "$1" x)
  ((hz >= 254 && hz <= 269)) || {
    echo "the note on $1 sounded at ${hz} Hz, not 262 Hz; ZUMORI said:" >&2
    cat "$work/errors" >&2
    return 1
  }
}
quit_within_ms() {
  local started
  started=$(now_ms)
  xdotool key --clearmodifiers ctrl+q
  while kill -0 "$zumori_pid" 2>/dev/null; do
    if (($(now_ms) - started > $1 * 4)); then
      echo "ZUMORI was still running $(($(now_ms) - started)) ms after Ctrl+Q" >&2
      return 1
    fi
    sleep 0.01
  done
  local took=$(($(now_ms) - started)) status=0
  wait "$zumori_pid" || status=$?
  [ "$status" -eq 0 ] || { echo "ZUMORI ended with status $status" >&2; return 1; }
  ((took < $1)) || { echo "quitting took $took ms" >&2; return 1; }
  echo "quitting took $took ms"
}

start_sound_server
start_x_server
start_instrument "$work/errors"
for _ in $(seq 200); do [ -n "$(streams)" ] && break; sleep 0.05; done
[ -n "$(streams)" ] || { echo "ZUMORI never opened a stream: $(cat "$work/errors")" >&2; exit 1; }
expect_middle_c_on null

# The server dies in the middle of a phrase, and stays away a while: told once, however much is played.
phrase
kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
phrase
wait_for_line "$work/errors" "$lost" 20 || { echo "the lost output was never reported: $(cat "$work/errors")" >&2; exit 1; }
wait_for_retries "$work/errors" 3 5
phrase
told=$(grep -c "$lost" "$work/errors" || true)
[ "$told" -eq 1 ] || { echo "the lost output was reported $told times: $(cat "$work/errors")" >&2; exit 1; }

# It starts again: the stream is back within two seconds, and notes sound again.
start_sound_server
answered=$(now_ms)
until [ -n "$(streams)" ]; do
  (($(now_ms) - answered < back_ms)) || { echo "no stream $back_ms ms after the server was back" >&2; exit 1; }
  sleep 0.02
done
echo "the stream was back $(($(now_ms) - answered)) ms after the server"
expect_middle_c_on null
[ "$(grep -c "$lost" "$work/errors" || true)" -eq 1 ] || { echo "told again after the sound came back" >&2; exit 1; }

# The server's default output changes: the stream moves there, as every other program's does.
pactl load-module module-null-sink sink_name=second >/dev/null
pactl set-default-sink second
second=$(pactl list short sinks | awk '$2 == "second" { print $1 }')
for _ in $(seq 40); do streams | awk -v s="$second" '$2 == s' | grep -q . && break; sleep 0.05; done
streams | awk -v s="$second" '$2 == s' | grep -q . || { echo "the stream stayed on the old sink: $(streams)" >&2; exit 1; }
expect_middle_c_on second

# Quitting while the output is being looked for again is as quick as ever.
told_before=$(stat -c %s "$work/errors")
kill -KILL "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=
phrase
wait_for_line "$work/errors" "$lost" 20 "$told_before" || { echo "the second loss was not told" >&2; exit 1; }
wait_for_retries "$work/errors" 1 5 "$told_before"
quit_within_ms $quit_ms

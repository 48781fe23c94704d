# Sourced by the end-to-end tests: sound servers of the test's own that play into nothing, each
# on its own socket in the runtime folder the caller owns, stopped by PID. The servers themselves
# are the ones the C++ tests start (tests/pulseaudio_server.sh, tests/jack_server.sh, and PipeWireServer
# through zumori_pipewire_server).

tests_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A PulseAudio server with a null sink, on the socket $1/sound; PULSE_SERVER points there.
start_pulseaudio() {
  local runtime=$1
  export PULSE_SERVER="unix:$runtime/sound"
  "$tests_folder/pulseaudio_server.sh" "$runtime/sound" >>"$runtime/pulse.log" 2>&1 &
  pulse_pid=$!
  pulse_server_answers || { cat "$runtime/pulse.log" >&2; return 1; }
}

# Waits up to five seconds for the server at PULSE_SERVER to answer.
pulse_server_answers() {
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# A JACK server named $1 on its dummy back end at 48 kHz, as a desktop JACK runs but playing into
# nothing, logging into $2; JACK_DEFAULT_SERVER points there. Waits for it to take clients: told by
# its own log, where jackd -v says it waits for signals once it runs.
# (desktop.sh's wait_for_line.)
start_jack() {
  export JACK_DEFAULT_SERVER=$1
  local from
  from=$(stat -c %s "$2" 2>/dev/null || echo 0)
  "$tests_folder/jack_server.sh" "$1" 2 -v >>"$2" 2>&1 &
  jack_pid=$!
  # Generous: the server may first wait for one of the tests' JACK places (see jack_server.sh).
  wait_for_line "$2" 'waiting for signals' 90 "$from" || { cat "$2" >&2; return 1; }
}

# PipeWire as a desktop runs it (the server, WirePlumber as its session manager on a session bus of
# its own, its PulseAudio service) with null sinks, in the runtime folder $1: the C++ tests' own,
# through zumori_pipewire_server (ZUMORI_PIPEWIRE_SERVER). Returns once the PulseAudio service
# answers with the first sink as its default, with PULSE_SERVER and the PipeWire tools pointed there.
pipewire_sinks=(zumori-speakers zumori-headphones)
start_pipewire() {
  local runtime=$1 line feed
  exec {feed}< <(exec "$ZUMORI_PIPEWIRE_SERVER" "$runtime" "${pipewire_sinks[@]}" 2>>"$runtime/pipewire-server.log")
  pipewire_server_pid=$!
  # Each step of its start has ten seconds.
  while IFS= read -r -t 60 line <&"$feed"; do
    case $line in
      ready)
        exec {feed}<&-
        return 0
        ;;
      export\ * | unset\ *) eval "$line" ;;
    esac
  done
  exec {feed}<&-
  echo "PipeWire did not come up:" >&2
  tail -n 20 "$runtime"/*.log >&2
  return 1
}

# Stops them all and waits for them.
stop_pipewire() {
  [ -n "${pipewire_server_pid:-}" ] || return 0
  kill "$pipewire_server_pid" 2>/dev/null || true
  wait "$pipewire_server_pid" 2>/dev/null || true
  pipewire_server_pid=
}

# The server dies at once, as in a crash or an update that replaces it; its session manager and
# PulseAudio service are stopped after it, as systemd stops them with it.
crash_pipewire() {
  [ -n "${pipewire_server_pid:-}" ] || return 0
  kill -USR1 "$pipewire_server_pid" 2>/dev/null || true
  wait "$pipewire_server_pid" 2>/dev/null || true
  pipewire_server_pid=
}

# Sourced by the end-to-end tests: a PipeWire of the test's own, as a desktop runs it (the server,
# WirePlumber as its session manager, and its PulseAudio service) but headless, playing into two
# null sinks instead of a sound card. Everything lives in the runtime folder the caller owns and
# each process is stopped by its PID, so tests side by side and the machine's own sound never meet.

# The sinks: the default output, and a second one to switch to.
pipewire_sinks=(zumori-speakers zumori-headphones)

# Starts the session bus WirePlumber needs, PipeWire, WirePlumber and pipewire-pulse, with the
# runtime folder $1, and waits until the PulseAudio service answers with the first sink as its
# default. Points PULSE_SERVER and the PipeWire tools there.
start_pipewire() {
  local runtime=$1
  export XDG_RUNTIME_DIR=$runtime PIPEWIRE_RUNTIME_DIR=$runtime HOME=$runtime
  export XDG_CONFIG_HOME=$runtime/config XDG_STATE_HOME=$runtime/state
  export PULSE_SERVER="unix:$runtime/pulse/native"
  unset PIPEWIRE_REMOTE
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME"
  local sink objects=
  for sink in "${pipewire_sinks[@]}"; do
    objects+="
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = $sink
      node.description = $sink
      media.class = Audio/Sink
      audio.position = [ FL FR ]
      monitor.channel-volumes = true
      object.linger = true
    }
  }"
  done
  printf 'context.objects = [%s\n]\n' "$objects" >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/zumori-null-sinks.conf"

  local address
  address=$(mktemp)
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" --print-address=3 \
    3>"$address" >"$runtime/dbus.log" 2>&1 &
  dbus_pid=$!
  for _ in $(seq 100); do [ -s "$address" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address")
  export DBUS_SESSION_BUS_ADDRESS
  rm -f "$address"

  pipewire >"$runtime/pipewire.log" 2>&1 &
  pipewire_pid=$!
  # WirePlumber gives up at once on a server that does not answer yet: it starts once this one
  # answers. Its socket being there says nothing after a restart, since a killed server leaves it.
  for _ in $(seq 100); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.05; done
  wireplumber >"$runtime/wireplumber.log" 2>&1 &
  wireplumber_pid=$!
  pipewire-pulse >"$runtime/pipewire-pulse.log" 2>&1 &
  pipewire_pulse_pid=$!
  for _ in $(seq 200); do
    [ "$(pactl get-default-sink 2>/dev/null)" = "${pipewire_sinks[0]}" ] && return 0
    sleep 0.05
  done
  echo "PipeWire did not come up with ${pipewire_sinks[0]} as its default sink:" >&2
  tail -n 20 "$runtime"/*.log >&2
  return 1
}

# Stops them all, the last started first, and waits for each.
stop_pipewire() {
  local pid
  for pid in "${pipewire_pulse_pid:-}" "${wireplumber_pid:-}" "${pipewire_pid:-}" "${dbus_pid:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pipewire_pulse_pid= wireplumber_pid= pipewire_pid= dbus_pid=
}

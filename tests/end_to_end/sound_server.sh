# Sourced by the end-to-end scripts that play through a PulseAudio server of their own: it plays
# into a null sink, listens on a socket in the test's folder $work, and is stopped by its PID.

# Skips the test (status 77) where no PulseAudio server can be started.
require_pulseaudio() {
  if ! command -v pulseaudio >/dev/null; then
    echo "no PulseAudio server to start here (a PipeWire desktop brings its own)"
    exit 77
  fi
}

# Points clients at the server's socket, as ZUMORI finds it.
use_private_sound_server() { export HOME=$work XDG_RUNTIME_DIR=$work PULSE_SERVER="unix:$work/sound"; }

source "$(dirname "${BASH_SOURCE[0]}")/sound_servers.sh"

# Waits until the server answers; its log is shown when it never does.
server_answers() { pulse_server_answers || { cat "$work/pulse.log" >&2; return 1; }; }

# Starts the server (again, on the same socket) and sets pulse_pid.
start_sound_server() { start_pulseaudio "$work"; }

streams() { pactl list short sink-inputs 2>/dev/null || true; }

# What the instrument says when notes stop reaching the output.
lost='zumori: The audio output stopped while playing'

# A test of the real binary on a PulseAudio server of its own: a work folder for its home and the
# server's socket, and the instrument, the server and the X server ended with the test.
begin_private_sound_test() {
  require_pulseaudio
  work=$(mktemp -d)
  trap 'kill "${zumori_pid:-}" "${pulse_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
  use_private_sound_server
}

#!/usr/bin/env bash
# Runs a command (a test program) against a private PipeWire with its PulseAudio service (see
# pipewire.sh), with the default sink's monitor in ZUMORI_TEST_MONITOR, the other sink's name in
# ZUMORI_TEST_OTHER_SINK and the server's PID in ZUMORI_TEST_PIPEWIRE_PID, and stops it afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pipewire.sh"
if ! command -v pipewire-pulse >/dev/null || ! command -v wireplumber >/dev/null; then
  echo "no PipeWire PulseAudio service to start here (a PulseAudio desktop keeps its own server)"
  exit 77
fi
work=$(mktemp -d)
trap 'stop_pipewire; rm -rf "$work"' EXIT
start_pipewire "$work"
export ZUMORI_TEST_MONITOR="${pipewire_sinks[0]}.monitor" ZUMORI_TEST_OTHER_SINK="${pipewire_sinks[1]}"
export ZUMORI_TEST_PIPEWIRE_PID=$pipewire_pid
"$@"

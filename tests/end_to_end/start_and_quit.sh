#!/usr/bin/env bash
# Starts the real binary under a real X server, waits for its window, quits it with Ctrl+Q and
# expects a clean exit within a second; then the same for each signal a session or a terminal sends
# to stop a program.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true' EXIT
start_x_server
start_instrument /dev/null
quit_within 1
# What is measured is the way out, so the starts open no MIDI ports: a MIDI system that answers
# slowly would hold the start up, not the quit.
zumori_options=(--midi=none)
for signal in TERM INT HUP; do
  start_instrument /dev/null
  signal_quits_within "$signal" 1
done

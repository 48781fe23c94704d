#!/usr/bin/env bash
# Starts the real binary under a real X server, waits for its window, quits it with Ctrl+Q and
# expects a clean exit within a second.
set -euo pipefail
binary=$1
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$binary" 2>/dev/null &
zumori=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^ZUMORI$' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 20); do
  if ! kill -0 "$zumori" 2>/dev/null; then
    wait "$zumori"
    exit $?
  fi
  sleep 0.05
done
echo "ZUMORI was still running a second after Ctrl+Q" >&2
kill "$zumori"
exit 1

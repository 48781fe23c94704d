#!/usr/bin/env bash
# The real binary as a native Wayland client of a headless Weston of this test's own: its window
# shows at its fixed size (the compositor is asked for one size as both its least and its most),
# as the application it is, and nothing on standard error complains. Weston's headless back end
# has no input, so the window is driven in-process by the Wayland window test instead.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
width=1050  # the content area's fixed width; its height is the content's 500 and the menu bar's

source "$here/sound_server.sh"
require_pulseaudio
command -v weston >/dev/null || { echo "no Weston to start here"; exit 77; }
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${recorder_pid:-}" "${weston_pid:-}" "${pulse_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Sound through a server of the test's own, so that the audio output has nothing to complain about.
use_private_sound_server
start_sound_server

# The compositor, with its debug interface on to see its scene and the protocol, in a runtime
# folder of its own.
export XDG_RUNTIME_DIR=$work/wayland WAYLAND_DISPLAY=zumori-test
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { cat "$work/weston.log" >&2; exit 1; }
weston-debug proto >"$work/protocol" 2>&1 &
recorder_pid=$!
sleep 0.5

# No MIDI ports: without a sequencer here, their one line on standard error is not Wayland's.
QT_QPA_PLATFORM=wayland "$binary" --midi=none 2>"$work/errors" &
zumori_pid=$!
scene() { weston-debug scene-graph 2>/dev/null | grep -A3 "top-level window 'ZUMORI' of io.github.zumori.Zumori" || true; }
for _ in $(seq 100); do [ -n "$(scene)" ] && break; sleep 0.05; done
[ -n "$(scene)" ] || { echo "no ZUMORI window on the compositor: $(cat "$work/errors")" >&2; exit 1; }
sleep 1  # anything the client would say about the platform, it has said by now
kill -0 "$zumori_pid" || { echo "ZUMORI ended: $(cat "$work/errors")" >&2; exit 1; }

# One size asked for as the least and the most, and the surface's opaque content that size.
sizes=$(grep -oE 'xdg_toplevel@[0-9]+\.set_(min|max)_size\([0-9]+, [0-9]+\)' "$work/protocol" | tail -n 2)
least=$(grep -oE 'set_min_size\([0-9]+, [0-9]+\)' <<<"$sizes" | grep -oE '[0-9]+, [0-9]+' || true)
most=$(grep -oE 'set_max_size\([0-9]+, [0-9]+\)' <<<"$sizes" | grep -oE '[0-9]+, [0-9]+' || true)
[ -n "$least" ] && [ "$least" = "$most" ] || { echo "the window is not of one fixed size: $sizes" >&2; exit 1; }
content_height=${least#*, }
[ "${least%%,*}" -eq $width ] && [ "$content_height" -ge 500 ] || { echo "the window's size is $least" >&2; exit 1; }
opaque=$(scene | grep -oE 'opaque: \([0-9]+, [0-9]+\) -> \([0-9]+, [0-9]+\)' | grep -oE '[0-9]+' | tr '\n' ' ')
read -r x1 y1 x2 y2 <<<"$opaque"
((x2 - x1 == width && y2 - y1 == content_height)) || { echo "the window shows $((x2 - x1)) × $((y2 - y1)), not $least" >&2; exit 1; }

[ ! -s "$work/errors" ] || { echo "ZUMORI complained on standard error:" >&2; cat "$work/errors" >&2; exit 1; }
echo "ZUMORI on Wayland: $least, fixed"

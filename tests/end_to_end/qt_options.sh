#!/usr/bin/env bash
# Qt's own options still reach Qt beside ZUMORI's. The environment names a platform plugin that
# does not exist and no display, so the window shows on the virtual X server only when -platform
# and -display came through; -name, read by Qt's X11 plugin, becomes the window's class.
set -euo pipefail
zumori=$1
source "$(cd "$(dirname "$0")" && pwd)/desktop.sh"
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true' EXIT

# Started by start_instrument in the background; exec keeps the process id the instrument's own.
with_options() {
  exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform "$zumori" --no-sound --midi=none \
    -platform xcb --audio-driver alsa -display "$DISPLAY" -name zumori-options
}
binary=with_options
start_x_server
start_instrument /dev/null

class=$(xprop -id "$window" WM_CLASS)
grep -qF '"zumori-options"' <<<"$class" || { echo "FAIL: -name did not reach Qt: $class"; exit 1; }
quit_within 2
echo "ZUMORI's options and Qt's -platform, -display and -name together: the window showed as $class"

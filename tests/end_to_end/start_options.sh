#!/usr/bin/env bash
# The real binary started with ZUMORI's options and Qt's own together, under a real X server.
# Qt's options reach Qt: the environment names a platform plugin that does not exist and no
# display, so the window shows only when -platform and -display came through, and -name, read by
# Qt's X11 plugin, becomes the window's class. --no-sound keeps ZUMORI from opening any output:
# where none could open (as here), it would otherwise say so in a box within a second or two.
set -euo pipefail
zumori=$1
source "$(cd "$(dirname "$0")" && pwd)/desktop.sh"
work=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# No output can open: no PulseAudio server, an ALSA default device that does not exist, no JACK.
export HOME=$work PULSE_SERVER="unix:$work/no-server" JACK_DEFAULT_SERVER=zumori-test-none
cp "$(dirname "$0")/../no_card.asoundrc" "$work/.asoundrc"

# Started by start_instrument in the background; exec keeps the process id the instrument's own.
with_options() {
  exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform "$zumori" --no-sound --midi=none \
    -platform xcb --audio-driver alsa -display "$DISPLAY" -name zumori-options
}
binary=with_options
start_x_server
start_instrument "$work/errors"

class=$(xprop -id "$window" WM_CLASS)
grep -qF '"zumori-options"' <<<"$class" || { echo "FAIL: -name did not reach Qt: $class"; exit 1; }
box=$(message_box 3)
[ -z "$box" ] || { echo "FAIL: with --no-sound a box still showed: $(cat "$work/errors")"; exit 1; }
if grep -q 'audio output\|fluidsynth' "$work/errors"; then
  echo "FAIL: with --no-sound ZUMORI still tried to sound: $(cat "$work/errors")"
  exit 1
fi
quit_within 2
echo "ZUMORI's options and Qt's -platform, -display and -name together: the window showed as $class, silent"

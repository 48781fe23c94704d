#!/usr/bin/env bash
# Full screen under a real X server with a window manager: F11, and the window manager's own
# full-screen action (asked for as a pager or a key binding asks), each put the window over the
# whole screen with the 1050 × 500 layout scaled to the largest size that fits, in its proportions,
# centred on black, where a click at a pad's scaled centre still plays it; the same again brings
# the window back to its own size. The screen is $2 (1280x800 unless given).
set -euo pipefail
binary=$1
screen=${2:-1280x800}
here=$(cd "$(dirname "$0")" && pwd)
pad_x=348  # Oval1's centre in the layout; it rests in C's colour and lights in red
pad_y=306
source "$here/desktop.sh"

# Openbox, which honours full-screen requests as the common desktops do. Now and then it cannot
# open a display that has only just started; then it is started again.
start_window_manager() {
  local errors=$1
  for _ in 1 2 3; do
    openbox --sm-disable --config-file /dev/null >"$errors" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$wm_pid" 2>/dev/null || true
  done
  echo "FAIL: openbox did not start: $(cat "$errors")" >&2
  return 1
}

wm_errors=$(mktemp)
trap 'kill "${zumori_pid:-}" "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -f "$wm_errors"' EXIT
start_x_server "$screen"
start_window_manager "$wm_errors"
start_instrument /dev/null
# Full screen is the window manager's to grant: wait until it has framed the window, and until
# the keyboard reaches the instrument (x lights the pad, the space bar puts it back).
for _ in $(seq 100); do
  xprop -id "$window" _NET_FRAME_EXTENTS | grep -q = && break
  sleep 0.05
done
xprop -id "$window" _NET_FRAME_EXTENTS | grep -q = || { echo "FAIL: openbox never framed the window" >&2; exit 1; }
xdotool key --clearmodifiers x
wait_for_colour $pad_x $pad_y 2 "255 0 0"
xdotool key --clearmodifiers space
wait_for_colour $pad_x $pad_y 1 "255 128 128"
read -r screen_width screen_height < <(xdpyinfo | awk '/dimensions:/ { split($2, size, "x"); print size[1], size[2] }')
normal_width=$WIDTH normal_height=$HEIGHT

# Waits up to two seconds for the window's size and whether the window manager calls it full
# screen (0) or not (1), after what $4 says.
expect_window() {
  local width=$1 height=$2 full=$3 after=$4 state
  for _ in $(seq 40); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    state=$(xprop -id "$window" _NET_WM_STATE)
    if [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] && { grep -q _NET_WM_STATE_FULLSCREEN <<<"$state"; [ $? = "$full" ]; }; then
      return 0
    fi
    sleep 0.05
  done
  echo "FAIL: after $after the window is ${WIDTH}x$HEIGHT ($state), not ${width}x$height" >&2
  return 1
}

# In full screen: the layout scaled to fill the stage under the menu bar one way, in the middle,
# black on the two sides it leaves, and its pad plays at its scaled centre.
expect_layout_centred() {
  local stage_height=$((screen_height - menu_height)) width height left top x y
  read -r width height < <(awk -v w="$screen_width" -v h="$stage_height" 'BEGIN {
    s = w / 1050 < h / 500 ? w / 1050 : h / 500
    printf "%d %d\n", 1050 * s + 0.5, 500 * s + 0.5 }')
  left=$(((screen_width - width) / 2)) top=$(((stage_height - height) / 2))
  x=$((left + pad_x * width / 1050)) y=$((top + pad_y * height / 500))
  wait_for_colour $x $y 2 "255 128 128"
  if [ "$left" -gt 2 ]; then wait_for_colour $((left - 2)) $((stage_height / 2)) 1 "0 0 0"; fi
  if [ "$top" -gt 2 ]; then wait_for_colour $((screen_width / 2)) $((top - 2)) 1 "0 0 0"; fi
  xdotool mousemove --window "$window" $x $((y + menu_height)) click 1
  wait_for_colour $x $y 1 "255 0 0"
}

# Back at its own size, the layout is where it always is.
expect_layout_in_place() {
  expect_window "$normal_width" "$normal_height" 1 "$1"
  xdotool key --clearmodifiers space  # the middle pads back to rest
  wait_for_colour $pad_x $pad_y 1 "255 128 128"
}

xdotool key --clearmodifiers F11
expect_window "$screen_width" "$screen_height" 0 "F11"
expect_layout_centred
xdotool key --clearmodifiers F11
expect_layout_in_place "F11 again"

wmctrl -i -r "$window" -b add,fullscreen
expect_window "$screen_width" "$screen_height" 0 "the window manager's full screen"
expect_layout_centred
wmctrl -i -r "$window" -b remove,fullscreen
expect_layout_in_place "the window manager's way back"

quit_within 1
echo "F11 and the window manager's action: full screen ${screen_width}x$screen_height with the layout scaled and centred, and back to ${normal_width}x$normal_height"

#!/usr/bin/env bash
# Starts the real binary under a real X server with nothing to play, drags a MIDI file onto its pads
# as a file manager does, through the X drag-and-drop protocol, and expects the file to play: middle
# C's pad lights while its note sounds. Then quits with Ctrl+Q.
set -euo pipefail
binary=$1 drop=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
files=$(mktemp -d)
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$files"' EXIT
start_x_server
start_instrument /dev/null

# Middle C held for ten seconds: long enough to be seen lit however late the first frame after it.
song=$files/held-middle-c.mid
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\r\0\220<d\313\0\200<\0\0\377/\0' >"$song"
pad_x=348 pad_y=306  # middle C's pad, Oval1: lit red while its note sounds
# Dropped on the pad itself, in the root window's coordinates. The playback strip the window grows
# by while the file plays is at its bottom, so the menu bar's height and the pad's place hold.
"$drop" "$song" $((X + pad_x)) $((Y + menu_height + pad_y)) || { echo "FAIL: the drop did not go through"; exit 1; }
wait_for_colour $pad_x $pad_y 10 "255 0 0" || { echo "FAIL: the dropped file did not play"; exit 1; }
quit_within 2 || { echo "FAIL: Ctrl+Q did not end ZUMORI playing a dropped file cleanly"; exit 1; }
echo "the file dragged onto the window played and lit its note's pad"

#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, starts the binary its launcher names under a
# real X server, and checks that the desktop can match the window to the launcher (its class
# hint carries the launcher's StartupWMClass) and show its icon (found in the package's hicolor
# theme), then quits with Ctrl+Q; then opens a MIDI file as a file manager's "Open with" does.
set -euo pipefail
package=$1 id=$2
root=$package/root
rm -rf "$root"
dpkg-deb --extract "$package"/zumori_*.deb "$root"

launcher=$root/usr/share/applications/$id.desktop
binary=$root/usr/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$launcher")
wmclass=$(sed -n 's/^StartupWMClass=//p' "$launcher")
[ -x "$binary" ] || { echo "FAIL: the launcher's Exec, $binary, is not in the package"; exit 1; }

source "$(dirname "$0")/../end_to_end/desktop.sh"
trap 'kill "${zumori_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true' EXIT
start_x_server
XDG_DATA_DIRS=$root/usr/share:/usr/share start_instrument /dev/null
failures=0
class=$(xprop -id "$window" WM_CLASS)
echo "$class"
grep -qF "\"$wmclass\"" <<<"$class" || { echo "FAIL: WM_CLASS does not carry $wmclass"; failures=1; }
# The icon is set just after the window's first frame, so that looking it up costs the start
# nothing: it is waited for, up to ten seconds (a busy machine, the sanitizers).
for _ in $(seq 200); do
  icon=$(xprop -id "$window" -notype _NET_WM_ICON | head -c 60 || true)
  grep -q '^_NET_WM_ICON = ' <<<"$icon" && break
  sleep 0.05
done
echo "$icon..."
grep -q '^_NET_WM_ICON = ' <<<"$icon" || { echo "FAIL: the window has no icon"; failures=1; }

quit_within 2 || { echo "FAIL: Ctrl+Q did not end ZUMORI cleanly"; exit 1; }
[ "$failures" -eq 0 ] && echo "the packaged launcher started ZUMORI as $wmclass, with its icon"

# "Open with ZUMORI" from a file manager runs the launcher's command line with %f given the file: a
# MIDI file whose middle C is held for ten seconds lights middle C's pad as it plays. The window
# grows by the playback strip at its bottom: the menu bar's height is the first start's.
song=$package/held-middle-c.mid
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\r\0\220<d\313\0\200<\0\0\377/\0' >"$song"
menu=$menu_height
read -r -a command <<<"$(sed -n 's/^Exec=//p' "$launcher")"
zumori_options=()
for word in "${command[@]:1}"; do
  if [ "$word" = %f ]; then zumori_options+=("$song"); else zumori_options+=("$word"); fi
done
[ "${#zumori_options[@]}" -gt 0 ] || { echo "FAIL: the launcher's Exec takes no file"; exit 1; }
XDG_DATA_DIRS=$root/usr/share:/usr/share start_instrument /dev/null
menu_height=$menu
pad_x=348 pad_y=306  # middle C's pad, Oval1: lit red while its note sounds
wait_for_colour $pad_x $pad_y 10 "255 0 0" || { echo "FAIL: the file opened with ZUMORI did not play"; failures=1; }
quit_within 2 || { echo "FAIL: Ctrl+Q did not end ZUMORI playing a file cleanly"; exit 1; }
[ "$failures" -eq 0 ] && echo "opened with ZUMORI, the file played and lit its note's pad"
exit "$failures"

#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, starts the binary its launcher names under a
# real X server, and checks that the desktop can match the window to the launcher (its class
# hint carries the launcher's StartupWMClass) and show its icon (found in the package's hicolor
# theme), then quits with Ctrl+Q.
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
icon=$(xprop -id "$window" -notype _NET_WM_ICON | head -c 60 || true)
echo "$icon..."
grep -q '^_NET_WM_ICON = ' <<<"$icon" || { echo "FAIL: the window has no icon"; failures=1; }

quit_within 2 || { echo "FAIL: Ctrl+Q did not end ZUMORI cleanly"; exit 1; }
[ "$failures" -eq 0 ] && echo "the packaged launcher started ZUMORI as $wmclass, with its icon"
exit "$failures"

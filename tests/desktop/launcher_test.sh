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
binary=$root/usr/bin/$(sed -n 's/^Exec=//p' "$launcher")
wmclass=$(sed -n 's/^StartupWMClass=//p' "$launcher")
[ -x "$binary" ] || { echo "FAIL: the launcher's Exec, $binary, is not in the package"; exit 1; }

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
zumori=
trap 'kill $zumori "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

XDG_DATA_DIRS=$root/usr/share:/usr/share "$binary" 2>/dev/null &
zumori=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^ZUMORI$' | head -n 1)
failures=0
class=$(xprop -id "$window" WM_CLASS)
echo "$class"
grep -qF "\"$wmclass\"" <<<"$class" || { echo "FAIL: WM_CLASS does not carry $wmclass"; failures=1; }
icon=$(xprop -id "$window" -notype _NET_WM_ICON | head -c 60 || true)
echo "$icon..."
grep -q '^_NET_WM_ICON = ' <<<"$icon" || { echo "FAIL: the window has no icon"; failures=1; }

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 40); do
  kill -0 "$zumori" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$zumori" 2>/dev/null; then
  echo "FAIL: ZUMORI was still running two seconds after Ctrl+Q"
  exit 1
fi
wait "$zumori" || { echo "FAIL: ZUMORI exited with $?"; exit 1; }
[ "$failures" -eq 0 ] && echo "the packaged launcher started ZUMORI as $wmclass, with its icon"
exit "$failures"

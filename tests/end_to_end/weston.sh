# Sourced by the Wayland tests: a headless Weston of the test's own, and the windows it shows.

weston_socket=zumori-wayland

# Starts a headless Weston with its socket in the runtime folder $1 (private to the caller, mode
# 0700) and makes it the only display of whatever the caller starts next: Qt's Wayland platform,
# and no X server to fall back to. The debugging protocol lets weston-debug report the windows.
start_weston() {
  local runtime=$1
  XDG_RUNTIME_DIR=$runtime "$(dirname "${BASH_SOURCE[0]}")/../headless_weston.sh" --debug --socket="$weston_socket" \
    >"$runtime/weston.log" 2>&1 &
  weston_pid=$!
  export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$weston_socket QT_QPA_PLATFORM=wayland
  unset DISPLAY
  for _ in $(seq 100); do
    [ -S "$runtime/$weston_socket" ] && timeout 5 weston-debug scene-graph 2>/dev/null | grep -q '^Output 0' && return 0
    sleep 0.05
  done
  echo "Weston did not start:" >&2
  cat "$runtime/weston.log" >&2
  return 1
}

# The application windows Weston shows, one a line: the client's PID, the window's title, where
# the window's surface lies (x1 y1 x2 y2, with the decorations Qt draws around it) and the size of
# its opaque part (the window itself) as width height.
toplevels() {
  timeout 5 weston-debug scene-graph | awk '
    /role xdg_toplevel/ {
      match($0, /PID [0-9]+/); pid = substr($0, RSTART + 4, RLENGTH - 4)
      match($0, /window \047[^\047]*\047/); title = substr($0, RSTART + 8, RLENGTH - 9)
      view = 1; next
    }
    view && /position:/ { gsub(/[(),>-]/, " "); position = $2 " " $3 " " $4 " " $5; next }
    view && /opaque:/ {
      gsub(/[(),>:-]/, " "); print pid, title, position, $4 - $2, $5 - $3; view = 0
    }'
}

# Stops Weston and waits for it, so that its socket is gone before the runtime folder is removed.
stop_weston() {
  [ -n "${weston_pid:-}" ] || return 0
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  weston_pid=
}

# Sourced by the end-to-end scripts: a private X server, the instrument's window on it, what the
# window shows at a point, how much memory the process holds, and quitting it.

# Starts the tests' X server (tests/xvfb.sh), its screen $1 (width x height) pixels, 1280x800 unless
# given, and points DISPLAY at it.
start_x_server() {
  local displays
  displays=$(mktemp)
  "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh" "${1:-1280x800}" 3>"$displays" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$displays" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$displays")"
  rm -f "$displays"
  xdpyinfo >/dev/null
}

zumori_options=()

# Starts the binary with its standard error in $1 (and the options in zumori_options, if any) and
# finds its main window.
start_instrument() {
  local errors=$1
  "$binary" "${zumori_options[@]}" 2>"$errors" &
  zumori_pid=$!
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^ZUMORI$' | head -n 1)
  xdotool windowfocus --sync "$window"
  # The window is the 1050 × 500 content area with the menu bar above it.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  menu_height=$((HEIGHT - 500))
}

# Waits up to $1 seconds for a box of the instrument's beside its main window, and prints its id
# (nothing when none shows).
message_box() {
  local box
  for _ in $(seq $(($1 * 20))); do
    box=$(xdotool search --onlyvisible --name '^ZUMORI$' | grep -vx "$window" | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.05
  done
  echo "$box"
}

# The colour at a point of the content area, as "r g b"; "unreadable" when xwd could not read the
# screen there (it fails when a popup of the instrument's closes while it reads).
pixel_at() {
  xwd -silent -id "$window" 2>/dev/null | /usr/bin/python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
if len(data) < 100:
    print("unreadable")
    sys.exit()
h = struct.unpack(">25I", data[:100])
header, width, order, bpp, line, masks, ncolours = h[0], h[4], h[7], h[11], h[12], h[14:17], h[19]
x, y = int(sys.argv[1]), int(sys.argv[2])
at = header + 12 * ncolours + y * line + x * bpp // 8
value = int.from_bytes(data[at:at + bpp // 8], "little" if order == 0 else "big")
def channel(mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)
print(*(channel(mask) for mask in masks))
' "$1" "$(($2 + menu_height))"
}

# A limit of $1 whole seconds for something the instrument does on screen or on its way out, as this
# build can keep it: the sanitizers' build checks every allocation and every leak at exit while it
# shares the cores with the rest of the suite, and is given three times as long. The plain build
# keeps the limit.
generous() {
  if [ -n "${ZUMORI_SANITIZED:-}" ]; then echo $(($1 * 3)); else echo "$1"; fi
}

# Waits up to $3 seconds until the point $1,$2 of the content area shows the colour $4. Reading a
# large screen takes a while on a busy machine: the last look, the one that fails, starts after
# the time is up, so that a colour shown while a look was under way is not missed.
wait_for_colour() {
  local deadline=$(($(date +%s%N) + $(generous "$3") * 1000000000)) looked seen
  while true; do
    looked=$(date +%s%N)
    seen=$(pixel_at "$1" "$2")
    [ "$seen" = "$4" ] && return 0
    [ "$looked" -lt "$deadline" ] || break
    sleep 0.02
  done
  echo "the point $1,$2 showed $seen, not $4" >&2
  return 1
}

# Waits up to $3 seconds for a line of the file $1 that matches the regular expression $2 (for $5
# such lines, when given), written from byte $4 on (0 unless given): the file is followed as it
# grows, not looked at again and again.
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3 from=${4:-0} wanted=${5:-1} line feed follower found=1
  exec {feed}< <(exec timeout "$seconds" tail -c +$((from + 1)) -f "$file")
  follower=$!
  while IFS= read -r line <&"$feed"; do
    if [[ $line =~ $pattern ]] && ((--wanted == 0)); then
      found=0
      break
    fi
  done
  kill "$follower" 2>/dev/null || true
  exec {feed}<&-
  return $found
}

# Waits up to $3 seconds until the output's keeper has retried $2 times, as the errors file $1
# says from byte $4 on (0 unless given). The instrument must run with QT_LOGGING_RULES enabling
# zumori.output's debug lines, which tell each retry.
wait_for_retries() {
  wait_for_line "$1" '^zumori.output: retried the output' "$(generous "$3")" "${4:-0}" "$2" ||
    { echo "the output was not retried $2 times: $(cat "$1")" >&2; return 1; }
}

# Prints $3 bytes of the file $1 from byte $2 on, as soon as they are written, waiting up to $4
# seconds for them; fewer when they did not come.
bytes_from() {
  { timeout "$4" tail -c +$(($2 + 1)) -f "$1" || true; } | head -c "$3"
}

resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$zumori_pid/status"; }

# Presses the quit shortcut and expects the process to end with status 0 within $1 seconds.
quit_within() {
  xdotool key --clearmodifiers ctrl+q
  ended_within "$1" "Ctrl+Q"
}

# Sends a signal (TERM, INT, HUP) and expects the same clean exit as Ctrl+Q within $2 seconds.
signal_quits_within() {
  kill -"$1" "$zumori_pid"
  ended_within "$2" "SIG$1"
}

ended_within() {
  local seconds
  seconds=$(generous "$1")
  local polls=$((seconds * 20))
  for _ in $(seq "$polls"); do
    if ! kill -0 "$zumori_pid" 2>/dev/null; then
      local status=0
      wait "$zumori_pid" || status=$?
      [ "$status" -eq 0 ] && return 0
      echo "ZUMORI ended with status $status" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "ZUMORI was still running $seconds s after $2" >&2
  show_threads "$zumori_pid" >&2
  kill -KILL "$zumori_pid"
  return 1
}

# What each thread of the process $1 is doing, for a test that finds it stuck: the kernel's view
# always, and every thread's stack when gdb is installed.
show_threads() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "thread ${task##*/} $(cat "$task/comm" 2>/dev/null) waiting in $(cat "$task/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    timeout 30 gdb -batch -p "$1" -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' || true
  fi
}

# Whether the note pitch.py named ($1) is the one expected ($2). A binary built with the sanitizers
# runs several times slower than a real one and its output can run dry now and then, gaps that
# pitch.py may take for a lower note: there any note heard will do, and the pitch is the normal
# build's to check.
heard_as() {
  if [ -n "${ZUMORI_SANITIZED:-}" ]; then
    [ "$1" != silent ]
  else
    [ "$1" = "$2" ]
  fi
}

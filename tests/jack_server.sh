#!/bin/sh
# The tests' JACK server, for the C++ tests and the shell tests alike: jackd named $1 on its dummy
# back end with $2 playback ports (2 unless given), at 48 kHz and 128 frames a period as a desktop
# JACK runs, without real-time scheduling, which a test machine may not grant, and with five seconds
# (not half of one) for a client to answer, which a busy test machine may need. Any further
# arguments are jackd's own options (such as -v). exec keeps the process id jackd's own, so that
# whoever started it stops it by that id.
#
# A machine runs no more than eight JACK servers at once: one more jackd gives up at once ("too many
# servers already active"), and the machine may have servers of its own or of another test run. So
# the tests' servers each take one of four places first, a lock file that jackd holds for as long as
# it runs (its descriptor stays open through exec); a server started while all four are taken waits
# for one. The C++ harness counts its start-up limit from when the place is taken.
name=$1 ports=${2:-2}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
places=${TMPDIR:-/tmp}/zumori-jack-places
if mkdir -p "$places" 2>/dev/null; then
  placed=
  for place in 1 2 3 4; do
    : >>"$places/$place" 2>/dev/null
    exec 9<"$places/$place"
    if flock -n 9; then
      placed=$place
      break
    fi
  done
  if [ -z "$placed" ]; then
    exec 9<"$places/$(($$ % 4 + 1))"
    flock 9
  fi
fi
exec jackd "$@" -n "$name" -r -t 5000 -d dummy -r 48000 -p 128 -P "$ports"

#!/bin/sh
# The tests' JACK server, for the C++ tests and the shell tests alike: jackd named $1 on its dummy
# back end with $2 playback ports (2 unless given), at 48 kHz and 128 frames a period as a desktop
# JACK runs, without real-time scheduling, which a test machine may not grant, and with five seconds
# (not half of one) for a client to answer, which a busy test machine may need. Any further
# arguments are jackd's own options (such as -v). exec keeps the process id jackd's own, so that
# whoever started it stops it by that id.
name=$1 ports=${2:-2}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
exec jackd "$@" -n "$name" -r -t 5000 -d dummy -r 48000 -p 128 -P "$ports"

#!/bin/sh
# The tests' PulseAudio server, for the C++ tests and the shell tests alike: one null sink, its
# socket at $1 open to this user's clients, no shared memory, in the foreground, and never leaving
# when idle. exec keeps the process id PulseAudio's own, so that whoever started it stops it (or
# freezes, or kills it) by that id.
exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  -L module-null-sink -L "module-native-protocol-unix socket=$1 auth-anonymous=1"

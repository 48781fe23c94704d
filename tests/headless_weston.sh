#!/bin/sh
# The tests' Wayland compositor, for the C++ tests and the shell tests alike: a headless Weston
# drawing with pixman on a 1280 x 800 output that never idles, its socket in XDG_RUNTIME_DIR; the
# caller adds --socket=NAME and any other option. exec keeps the process id Weston's own, so that
# whoever started it stops it by that id.
exec weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --idle-time=0 "$@"

#!/bin/sh
# The tests' X server, for the C++ tests and the shell tests alike: Xvfb on a display it picks
# itself, so that tests running side by side never collide, naming it on descriptor 3 once it takes
# clients; its screen $1 (width x height) pixels, 1280x800 unless given. exec keeps the process id
# Xvfb's own, so that whoever started it stops it by that id.
exec Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp

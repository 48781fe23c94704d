# The Debian package, made by `cpack` from the same install rules. Its dependencies are what a
# fresh Debian machine lacks to start ZUMORI with sound: the shared libraries (found by
# dpkg-shlibdeps), the ones ZUMORI opens only once its window shows, which dpkg-shlibdeps cannot
# see (FluidSynth, PulseAudio's client library, libsndfile), the Qt platform plugins the libraries
# do not pull in (X11's, and Wayland's, without which Qt falls back to X11 through XWayland on a
# Wayland desktop), and a General MIDI SoundFont installed as /usr/share/sounds/sf2/default-GM.sf2.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zumori)
set(CPACK_PACKAGE_VENDOR "ZUMORI developers")
# No public address or mailbox of the project exists yet, so the package names its makers only and
# has no Homepage field; add both here when they exist.
set(CPACK_PACKAGE_CONTACT "ZUMORI developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop instrument of coloured round pads")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "desktop instrument of coloured round pads
ZUMORI is a desktop instrument in one window: 37 coloured round pads, one
for every note from C3 to C6, a strip of 40 piano keys, and two rows of the
computer keyboard to play on. It plays any of the 128 General MIDI
instruments through FluidSynth, transposed by octaves, louder or softer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfluidsynth3, libpulse0, libsndfile1, qt6-qpa-plugins, qt6-wayland, fluid-soundfont-gm | timgm6mb-soundfont")
set(CPACK_STRIP_FILES ON)
include(CPack)

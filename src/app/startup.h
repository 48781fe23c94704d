#pragma once
// Start-up, in its fixed order: the application object with its version and menu bar, then the
// main window with its controls, then the application's open event.
#include "app/app.h"
#include "choices/preferences.h"

#include <memory>

// The real platform: FluidSynth with the chosen SoundFont through the chosen audio driver (the first
// that opens for "auto"), or no sound of ZUMORI's own when the player turned it off; the system's dice.
Platform realPlatform(const Preferences& choices = {});

// When the sound, the MIDI ports and the rest start: at once, the note player made before the
// window shows, or on the event loop once the window's first frame is on the screen, so that the
// window shows sooner (what is played before then is kept and sounds once the sound has started).
enum class SoundStart { AtOnce, AfterFirstFrame };

// Every step up to the event loop. Throws when a step fails; the steps after it do not run.
std::unique_ptr<App> startUp(int& argc, char** argv, Platform platform, SoundStart soundStart = SoundStart::AtOnce);

// The whole life of the process after its command line: start-up, the event loop, the exit code. A
// failed start-up is reported and ends with a non-zero code.
int Main(int& argc, char** argv, Platform platform);

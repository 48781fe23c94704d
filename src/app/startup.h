#pragma once
// Start-up, in its fixed order: the application object with its version and menu bar, then the
// main window with its controls, then the application's open event.
#include "app/app.h"

#include <memory>

#include "app/command_line.h"

// The real platform: FluidSynth on the first audio output that opens, the system's dice.
Platform realPlatform();
// The platform as the command line asks: its MIDI backend, and no synthesiser with --no-sound.
void applyOptions(const Options& options, Platform& platform);

// Every step up to the event loop. Throws when a step fails; the steps after it do not run.
std::unique_ptr<App> startUp(int& argc, char** argv, Platform platform);

// The whole life of the process: the command line, start-up, the event loop, the exit code. A failed
// start-up is reported and ends with a non-zero code; so does an option ZUMORI cannot take.
int Main(int& argc, char** argv, Platform platform);

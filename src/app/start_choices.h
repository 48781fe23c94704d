#pragma once
// What ZUMORI starts with: the preferences remembered from earlier runs, with this run's
// command-line options over them.
#include "app/app.h"
#include "app/command_line.h"
#include "choices/preferences.h"

Preferences chooseAtStart(const Preferences& remembered, const StartOptions& options);

// The real platform for the player's choices, read from the preferences and the options. What of
// the preferences no longer worked is told once the window shows.
Platform startPlatform(const StartOptions& options);

// Adds the MIDI connections remembered in store to the platform, to be made again once the ports
// open; lines that could not be read are told.
void addRememberedMidi(Platform& platform, QSettings& store);

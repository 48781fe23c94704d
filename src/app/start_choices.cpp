#include "app/start_choices.h"

#include "app/startup.h"

Preferences chooseAtStart(const Preferences& remembered, const StartOptions& options) {
  Preferences chosen = remembered;
  if (options.soundFont) {
    chosen.soundFont = QString::fromStdString(*options.soundFont);
  }
  chosen.audioDriver = options.audioDriver.value_or(chosen.audioDriver);
  chosen.midi = options.midi.value_or(chosen.midi);
  chosen.ownSound = options.ownSound.value_or(chosen.ownSound);
  return chosen;
}

Platform startPlatform(const StartOptions& options) {
  LoadedPreferences remembered = loadPreferences(*openPreferences());
  Platform platform = realPlatform(chooseAtStart(remembered.preferences, options));
  platform.notices = std::move(remembered.notices);
  addRememberedMidi(platform, *openPreferences());
  return platform;
}

void addRememberedMidi(Platform& platform, QSettings& store) {
  RememberedMidi connections = loadMidiConnections(store);
  platform.midiConnections = std::move(connections.peers);
  platform.notices.insert(platform.notices.end(), connections.notices.begin(), connections.notices.end());
}

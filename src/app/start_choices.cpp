/*
 * Settles what a run starts with. startPlatform loads the stored preferences, has chooseAtStart
 * lay the options over them, checks a pinned audio device, builds the platform, and then adds the
 * notices, the MIDI connections and the file to play.
 */
#include "app/start_choices.h"

#include "app/startup.h"

Preferences chooseAtStart(const Preferences& remembered, const StartOptions& options) {
  Preferences chosen = remembered;
  if (options.soundFont) {
    chosen.soundFont = QString::fromStdString(*options.soundFont);
  }
  chosen.audioDriver = options.audioDriver.value_or(chosen.audioDriver);
  // Naming the remembered driver again as an option keeps its device; only a different driver
  // clears it.
  if (chosen.audioDriver != remembered.audioDriver) {
    chosen.audioDevice.clear();  // the remembered device is the remembered driver's
  }
  chosen.midi = options.midi.value_or(chosen.midi);
  chosen.ownSound = options.ownSound.value_or(chosen.ownSound);
  return chosen;
}

Platform startPlatform(const StartOptions& options) {
  const std::unique_ptr<QSettings> store = openPreferences();
  LoadedPreferences remembered = loadPreferences(*store);
  Preferences chosen = chooseAtStart(remembered.preferences, options);
  // Only a device the player pinned is looked for, bounded by kDeviceListingLimit: the default is
  // always there, and costs the start nothing.
  std::optional<QString> gone;
  if (!chosen.audioDevice.isEmpty()) {
    gone = checkRememberedDevice(chosen, outputDevices(chosen.audioDriver));
  }
  Platform platform = realPlatform(chosen);
  // This assignment replaces the whole list, so it comes before anything is appended. The notices
  // then run in order: preferences, a missing device, MIDI connections.
  platform.notices = std::move(remembered.notices);
  if (gone) {
    platform.notices.push_back(*gone);
  }
  addRememberedMidi(platform, *store);
  if (options.file) {
    platform.fileToPlay = QString::fromLocal8Bit(options.file->c_str());
  }
  platform.keysPlay = options.keysPlay;
  return platform;
}

void addRememberedMidi(Platform& platform, QSettings& store) {
  RememberedMidi connections = loadMidiConnections(store);
  platform.midiConnections = std::move(connections.peers);
  platform.notices.insert(platform.notices.end(), connections.notices.begin(), connections.notices.end());
}

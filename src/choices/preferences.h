#pragma once
// The player's own choices, remembered between runs with QSettings under the application id: the
// SoundFont, the audio driver, the MIDI system and whether ZUMORI sounds itself. A choice that no
// longer works when read back falls back to its default, with a sentence saying so.
#include "midi/midi_connections.h"
#include "sound/output_devices.h"
#include "sound/sound_choices.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct Preferences {
  QString soundFont = {};  // empty: the default SoundFont
  AudioDriver audioDriver = AudioDriver::Automatic;
  MidiBackend midi = MidiBackend::Auto;
  OwnSound ownSound = OwnSound::On;
  // The driver's own name for the device it plays into; empty: the default, left unpinned so that
  // the sound follows the desktop's default output when it changes. Only for audioDriver.
  QString audioDevice = {};

  bool operator==(const Preferences&) const = default;
};

struct LoadedPreferences {
  Preferences preferences;
  std::vector<QString> notices;  // one for each choice put back to its default, for the player
};

// The player's preferences file: ~/.config/<application id>/preferences.conf, or wherever
// QSettings::setPath points the user scope of the native format.
std::unique_ptr<QSettings> openPreferences();

// Reads the choices back. Never fails: what is missing is the default, what no longer works (a
// SoundFont deleted or damaged, a name this version does not know) is the default and a notice.
// The stored values stay as they were until the next save.
LoadedPreferences loadPreferences(QSettings& store);

void savePreferences(QSettings& store, const Preferences& preferences);

// A remembered audio device the driver does not list now (unplugged, its program not running, its
// server gone) gives a notice. ZUMORI's PipeWire, PulseAudio and JACK outputs play into the default
// while their device is not there and move to it when it comes, so the device is kept for them; for
// ALSA, which cannot open a device that is not there, it is put back to the default. Nothing when
// it is listed.
std::optional<QString> checkRememberedDevice(Preferences& preferences, const std::vector<OutputDevice>& listed);

// The MIDI connections the player chose, by port name, kept apart from the choices above: they are
// made at once, by the preferences' MIDI section, not with the rest.
struct RememberedMidi {
  std::vector<MidiPeer> peers;    // sorted, each once
  std::vector<QString> notices;  // one for the lines this version cannot read, which are left out
};

RememberedMidi loadMidiConnections(QSettings& store);
void saveMidiConnections(QSettings& store, const std::vector<MidiPeer>& peers);

// Whether the player connected a port or disconnected it.
enum class Remember { Connected, Disconnected };
// Adds the peer to the remembered connections, or takes it out.
void rememberMidiConnection(QSettings& store, const MidiPeer& peer, Remember what);

/*
 * Translates between the settings store and the program's typed choices, which are stored by name
 * and looked up in tables. Loading does not stop at a bad value: it puts in the default and
 * collects a sentence for the player, leaving the store untouched. The audio device is stored with
 * the name of its driver and is read back only if that driver is still the one in use. MIDI
 * connections are a separate list, saved at each change, and loading sorts it and removes
 * duplicates, which the search in rememberMidiConnection depends on.
 */
#include "choices/preferences.h"

#include "midi/remembered_midi.h"
#include "sound/soundfonts.h"
#include "zumori_version.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr char kStoreName[] = "preferences";
constexpr char kSoundFontKey[] = "sound/soundfont";
constexpr char kAudioDriverKey[] = "sound/audio-driver";
// The device is remembered with the driver it belongs to: another driver's device names mean
// nothing to the one chosen later.
constexpr char kAudioDeviceKey[] = "sound/audio-device";
constexpr char kAudioDeviceDriverKey[] = "sound/audio-device-driver";
constexpr char kOwnSoundKey[] = "sound/own-sound";
constexpr char kMidiKey[] = "midi/backend";
constexpr char kMidiConnectionsKey[] = "midi/connections";

// Looks the text up in the "Preferences" context. Words passed in through a variable are marked
// with QT_TRANSLATE_NOOP where they are written, so that the translation tools find them.
QString say(const char* text) { return QCoreApplication::translate("Preferences", text); }

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view name) { return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())); }

// A stored name, or the default when there is none; a name not in the table is the default and a
// notice that says what was there.
template <typename Choice, std::size_t Count>
Choice readChoice(QSettings& store, const char* key, const std::array<NamedChoice<Choice>, Count>& names,
                  Choice fallback, const char* what, std::vector<QString>& notices) {
  // A choice never saved is no fault and gives no notice; only a name that is there but unknown
  // does.
  if (!store.contains(QString::fromLatin1(key))) {
    return fallback;
  }
  const QString stored = store.value(QString::fromLatin1(key)).toString();
  if (const auto choice = choiceNamed(names, stored.toStdString())) {
    return *choice;
  }
  // The three values go in with one call, which replaces the markers in a single pass: a stored
  // name that itself contains "%3" is shown as it is. With one call after another it would be
  // filled in.
  notices.push_back(say("The remembered %1 \"%2\" is not one ZUMORI knows; it uses \"%3\" instead.")
                        .arg(say(what), stored, text(nameOf(names, fallback))));
  return fallback;
}

}  // namespace

std::unique_ptr<QSettings> openPreferences() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral(ZUMORI_APPLICATION_ID), QString::fromLatin1(kStoreName));
}

LoadedPreferences loadPreferences(QSettings& store) {
  LoadedPreferences loaded;
  Preferences& preferences = loaded.preferences;
  preferences.soundFont = store.value(QString::fromLatin1(kSoundFontKey)).toString();
  if (!preferences.soundFont.isEmpty()) {
    if (const QString problem = soundFontFileProblem(preferences.soundFont); !problem.isEmpty()) {
      loaded.notices.push_back(say("The SoundFont chosen before no longer works: %1\nZUMORI plays with the "
                                   "default SoundFont instead.")
                                   .arg(problem));
      // Clears the loaded copy only, so the notice comes again at the next start unless a save
      // replaces the stored path.
      preferences.soundFont.clear();
    }
  }
  // Read before the device, because the comparison below needs the driver actually in use,
  // including the default put in for an unknown name.
  preferences.audioDriver = readChoice(store, kAudioDriverKey, kAudioDriverNames, AudioDriver::Automatic,
                                       QT_TRANSLATE_NOOP("Preferences", "audio driver"), loaded.notices);
  // If the device was saved with one driver and the driver key now names another, the names differ
  // and audioDevice stays empty, which means the default output.
  if (store.value(QString::fromLatin1(kAudioDeviceDriverKey)).toString() ==
      text(nameOf(kAudioDriverNames, preferences.audioDriver))) {
    preferences.audioDevice = store.value(QString::fromLatin1(kAudioDeviceKey)).toString();
  }
  preferences.midi = readChoice(store, kMidiKey, kMidiBackendNames, MidiBackend::Auto,
                                QT_TRANSLATE_NOOP("Preferences", "MIDI system"), loaded.notices);
  preferences.ownSound = readChoice(store, kOwnSoundKey, kOwnSoundNames, OwnSound::On,
                                    QT_TRANSLATE_NOOP("Preferences", "setting of ZUMORI's own sound"), loaded.notices);
  return loaded;
}

void savePreferences(QSettings& store, const Preferences& preferences) {
  store.setValue(QString::fromLatin1(kSoundFontKey), preferences.soundFont);
  store.setValue(QString::fromLatin1(kAudioDriverKey), text(nameOf(kAudioDriverNames, preferences.audioDriver)));
  store.setValue(QString::fromLatin1(kAudioDeviceKey), preferences.audioDevice);
  // The same driver name as above, written a second time next to the device. This pair is what
  // loadPreferences compares, so the two must be saved together.
  store.setValue(QString::fromLatin1(kAudioDeviceDriverKey), text(nameOf(kAudioDriverNames, preferences.audioDriver)));
  store.setValue(QString::fromLatin1(kMidiKey), text(nameOf(kMidiBackendNames, preferences.midi)));
  store.setValue(QString::fromLatin1(kOwnSoundKey), text(nameOf(kOwnSoundNames, preferences.ownSound)));
  // Writes to the file now instead of leaving it to the event loop or the destructor.
  store.sync();
}

// Compares the device in preferences with the listed ones, and may change preferences: after the
// call audioDevice can be empty, so callers should use it only afterwards.
std::optional<QString> checkRememberedDevice(Preferences& preferences, const std::vector<OutputDevice>& listed) {
  if (deviceListed(listed, preferences.audioDevice.toStdString())) {
    return std::nullopt;
  }
  if (preferences.audioDriver != AudioDriver::Alsa) {
    return say("The audio device chosen before, \"%1\", is not there now; ZUMORI plays through the default "
               "output until it comes.")
        .arg(preferences.audioDevice);
  }
  // Takes the name out for the message and empties the field in one step; clearing it first would
  // leave nothing to name.
  const QString gone = std::exchange(preferences.audioDevice, QString());
  return say("The audio device chosen before, \"%1\", is not there now; ZUMORI plays through the default "
             "output instead.")
      .arg(gone);
}

RememberedMidi loadMidiConnections(QSettings& store) {
  RememberedMidi remembered;
  QStringList unreadable;
  for (const QString& line : store.value(QString::fromLatin1(kMidiConnectionsKey)).toStringList()) {
    if (auto peer = rememberedPeer(line.toStdString())) {
      remembered.peers.push_back(std::move(*peer));
    } else {
      // Bad lines are gathered, so that several of them give one notice instead of one each.
      unreadable << QStringLiteral("\"%1\"").arg(line);
    }
  }
  // std::unique removes only equal neighbours, so the sort has to come first: B, A, B becomes A,
  // B, B and then A, B.
  std::sort(remembered.peers.begin(), remembered.peers.end());
  remembered.peers.erase(std::unique(remembered.peers.begin(), remembered.peers.end()), remembered.peers.end());
  if (!unreadable.isEmpty()) {
    remembered.notices.push_back(
        say("ZUMORI cannot read these remembered MIDI connections and leaves them out: %1.").arg(unreadable.join(", ")));
  }
  return remembered;
}

// Replaces the whole stored list, in the order given; loading sorts it again.
void saveMidiConnections(QSettings& store, const std::vector<MidiPeer>& peers) {
  QStringList lines;
  for (const MidiPeer& peer : peers) {
    lines << QString::fromStdString(rememberedText(peer));
  }
  store.setValue(QString::fromLatin1(kMidiConnectionsKey), lines);
  store.sync();
}

void rememberMidiConnection(QSettings& store, const MidiPeer& peer, Remember what) {
  std::vector<MidiPeer> peers = loadMidiConnections(store).peers;
  // A binary search, valid because loadMidiConnections returns the peers sorted. It finds the peer
  // or the place where it belongs.
  const auto found = std::lower_bound(peers.begin(), peers.end(), peer);
  const bool known = found != peers.end() && *found == peer;
  if (what == Remember::Connected && !known) {
    // Inserting at the found place keeps the order: with A and C remembered, B goes in before C.
    // Connecting a known peer or disconnecting an unknown one changes nothing in the list.
    peers.insert(found, peer);
  } else if (what == Remember::Disconnected && known) {
    peers.erase(found);
  }
  saveMidiConnections(store, peers);
}

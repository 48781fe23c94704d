/*
 * Reads the player's sound and MIDI choices from a QSettings store and writes them back. Loading
 * does not fail on a bad value: the result gets the default and a notice explains it, while the
 * store keeps the old value until savePreferences() writes over it. Choices are stored by their
 * written names, so both directions go through the same name tables.
 */
#include "platform/preferences.h"

#include "platform/soundfonts.h"
#include "zumori_version.h"

#include <QCoreApplication>

#include <string>

namespace {

constexpr char kStoreName[] = "preferences";
constexpr char kSoundFontKey[] = "sound/soundfont";
constexpr char kAudioDriverKey[] = "sound/audio-driver";
constexpr char kOwnSoundKey[] = "sound/own-sound";
constexpr char kMidiKey[] = "midi/backend";

QString say(const char* text) { return QCoreApplication::translate("Preferences", text); }

// The length goes along because a string_view need not end in a zero.
QString text(std::string_view name) { return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())); }

// A stored name, or the default when there is none; a name not in the table is the default and a
// notice that says what was there.
template <typename Choice, std::size_t Count>
Choice readChoice(QSettings& store, const char* key, const std::array<NamedChoice<Choice>, Count>& names,
                  Choice fallback, const char* what, std::vector<QString>& notices) {
  // A missing key gives the default without a notice; a key with an unknown value gives one. Names
  // match exactly, so "ALSA" is unknown where "alsa" is a driver.
  if (!store.contains(QString::fromLatin1(key))) {
    return fallback;
  }
  const QString stored = store.value(QString::fromLatin1(key)).toString();
  if (const auto choice = choiceNamed(names, stored.toStdString())) {
    return *choice;
  }
  // The three values are filled in by one arg() call, so a %1 or %3 inside the stored text is left
  // as it is.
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
      // An empty path stands for the default SoundFont, both here and in the store.
      preferences.soundFont.clear();
    }
  }
  preferences.audioDriver = readChoice(store, kAudioDriverKey, kAudioDriverNames, AudioDriver::Automatic,
                                       QT_TRANSLATE_NOOP("Preferences", "audio driver"), loaded.notices);
  preferences.midi = readChoice(store, kMidiKey, kMidiBackendNames, MidiBackend::Auto,
                                QT_TRANSLATE_NOOP("Preferences", "MIDI system"), loaded.notices);
  preferences.ownSound = readChoice(store, kOwnSoundKey, kOwnSoundNames, OwnSound::On,
                                    QT_TRANSLATE_NOOP("Preferences", "setting of ZUMORI's own sound"), loaded.notices);
  return loaded;
}

void savePreferences(QSettings& store, const Preferences& preferences) {
  store.setValue(QString::fromLatin1(kSoundFontKey), preferences.soundFont);
  store.setValue(QString::fromLatin1(kAudioDriverKey), text(nameOf(kAudioDriverNames, preferences.audioDriver)));
  store.setValue(QString::fromLatin1(kMidiKey), text(nameOf(kMidiBackendNames, preferences.midi)));
  store.setValue(QString::fromLatin1(kOwnSoundKey), text(nameOf(kOwnSoundNames, preferences.ownSound)));
  // Writes to the file now instead of when Qt next gets round to it.
  store.sync();
}

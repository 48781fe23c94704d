// The player's preferences, saved and read back as at the next start, with the user's settings
// folder pointed at a temporary one.
#include "choices/preferences.h"
#include "sound/tiny_soundfont.h"
#include "zumori_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Checks that preferences written to a store come back unchanged, and that a stored choice which
// can't be used gives way to its default with a notice while the others stay. The PreferencesTest
// cases write with savePreferences or as raw text, then read through a second store, so nothing
// held in memory can pass for something saved. The RememberedDevice cases touch no store: they
// hand checkRememberedDevice a device list made up in the test. This printer and the two below
// make GoogleTest's failure messages readable.
void PrintTo(const Preferences& preferences, std::ostream* out) {
  *out << "{" << preferences.soundFont.toStdString() << ", " << nameOf(kAudioDriverNames, preferences.audioDriver)
       << ", " << nameOf(kMidiBackendNames, preferences.midi) << ", " << nameOf(kOwnSoundNames, preferences.ownSound)
       << ", " << preferences.audioDevice.toStdString() << "}";
}

namespace {

// GoogleTest makes a new fixture for each test, so each gets its own folder and starts with
// nothing stored.
class PreferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // setPath affects only QSettings objects made afterwards, so it has to run before a test first
    // calls openPreferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

  // What the next start reads: a store opened afresh from the file.
  LoadedPreferences restart() { return loadPreferences(*openPreferences()); }

  QString file(const QString& name) const { return folder_.filePath(name); }

  // Returns the full path, as the preferences store it. The file is checked with EXPECT because
  // ASSERT returns without a value and so can't be used in a function that returns one.
  QString writeSoundFont(const QString& name) const {
    QFile soundFont(file(name));
    EXPECT_TRUE(soundFont.open(QIODevice::WriteOnly));
    soundFont.write(tinySoundFont("Mine", {1}));
    return file(name);
  }

  // Goes past savePreferences, whose enum fields can't hold an unknown word.
  void storeRaw(const QString& key, const QString& value) {
    auto store = openPreferences();
    store->setValue(key, value);
  }

private:
  // Deleted with everything in it when the fixture goes, so paths from file() are good only within
  // their test.
  QTemporaryDir folder_;
};

TEST_F(PreferencesTest, AreTheDefaultsBeforeAnythingIsSaved) {
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, Preferences{});
  EXPECT_THAT(loaded.notices, IsEmpty());
}

TEST_F(PreferencesTest, ComeBackAfterARestartFromAFileUnderTheApplicationId) {
  // The driver, MIDI and own-sound choices all differ from their defaults, so one that was lost
  // would show in the comparison. The SoundFont has to be a real one, or loading would fall back
  // and add a notice.
  const Preferences chosen{.soundFont = writeSoundFont("mine.sf2"),
                           .audioDriver = AudioDriver::Jack,
                           .midi = MidiBackend::None,
                           .ownSound = OwnSound::Off};
  savePreferences(*openPreferences(), chosen);

  EXPECT_EQ(openPreferences()->fileName().toStdString(),
            file("config/" ZUMORI_APPLICATION_ID "/preferences.conf").toStdString());
  // fileName() only tells where the store would write; this shows that the file was written.
  EXPECT_TRUE(QFile::exists(file("config/" ZUMORI_APPLICATION_ID "/preferences.conf")));
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, chosen);
  EXPECT_THAT(loaded.notices, IsEmpty());
}

TEST_F(PreferencesTest, FallBackToTheDefaultSoundFontWithANoticeWhenTheChosenOneIsDeleted) {
  const QString soundFont = writeSoundFont("deleted.sf2");
  savePreferences(*openPreferences(), {.soundFont = soundFont, .audioDriver = AudioDriver::Alsa});
  // Removed only after the save, so the choice was good when it was stored.
  ASSERT_TRUE(QFile::remove(soundFont));

  const LoadedPreferences loaded = restart();
  // Only the SoundFont falls back: the ALSA choice stored beside it has to survive.
  EXPECT_EQ(loaded.preferences, (Preferences{.audioDriver = AudioDriver::Alsa}));
  ASSERT_THAT(loaded.notices, SizeIs(1));
  EXPECT_THAT(loaded.notices[0].toStdString(), HasSubstr(soundFont.toStdString() + " does not exist"));
  EXPECT_THAT(loaded.notices[0].toStdString(), HasSubstr("default SoundFont"));
  // The choice stays stored: the file may come back, on a disk plugged in again.
  EXPECT_EQ(openPreferences()->value("sound/soundfont").toString(), soundFont);
}

TEST_F(PreferencesTest, FallBackToTheDefaultSoundFontWhenTheChosenFileIsNoLongerOne) {
  const QString soundFont = writeSoundFont("overwritten.sf2");
  savePreferences(*openPreferences(), {.soundFont = soundFont});
  QFile overwritten(soundFont);
  ASSERT_TRUE(overwritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
  overwritten.write("notes for later\n");
  // Closing flushes the buffered text, so the load below finds the new contents and not an empty
  // file.
  overwritten.close();

  const LoadedPreferences loaded = restart();
  // An empty path stands for the default SoundFont.
  EXPECT_TRUE(loaded.preferences.soundFont.isEmpty());
  ASSERT_THAT(loaded.notices, SizeIs(1));
  EXPECT_THAT(loaded.notices[0].toStdString(), HasSubstr("is not a SoundFont"));
}

// A value a person typed into the file, or an older or newer ZUMORI wrote.
struct StrangeValue {
  const char* key;
  const char* value;
  // The default as the file spells it, not the name of the enum value.
  const char* fallsBackTo;
};

void PrintTo(const StrangeValue& row, std::ostream* out) { *out << row.key << "=" << row.value; }

// PreferencesTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StrangeValues : public PreferencesTest, public ::testing::WithParamInterface<StrangeValue> {};

TEST_P(StrangeValues, FallBackToTheDefaultWithANoticeNamingThem) {
  storeRaw(GetParam().key, GetParam().value);
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, Preferences{});
  ASSERT_THAT(loaded.notices, SizeIs(1));
  // The quotes are part of the match: a bare "on" would also be found inside longer words of the
  // notice.
  EXPECT_THAT(loaded.notices[0].toStdString(), HasSubstr(std::string("\"") + GetParam().value + "\""));
  EXPECT_THAT(loaded.notices[0].toStdString(), HasSubstr(std::string("\"") + GetParam().fallsBackTo + "\""));
}

// The "PulseAudio" row shows that case counts, as the word the store accepts is "pulseaudio".
INSTANTIATE_TEST_SUITE_P(Preferences, StrangeValues,
                         ::testing::Values(StrangeValue{"sound/audio-driver", "oss", "auto"},
                                           StrangeValue{"sound/audio-driver", "PulseAudio", "auto"},
                                           StrangeValue{"sound/audio-driver", "", "auto"},
                                           StrangeValue{"midi/backend", "coremidi", "auto"},
                                           StrangeValue{"sound/own-sound", "maybe", "on"}));

TEST_F(PreferencesTest, KeepEachWorkingChoiceWhenAnotherFallsBack) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::PulseAudio, .ownSound = OwnSound::Off});
  // Stored after the save, so that the save can't write its own MIDI choice over it.
  storeRaw("midi/backend", "winmm");
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, (Preferences{.audioDriver = AudioDriver::PulseAudio, .ownSound = OwnSound::Off}));
  EXPECT_THAT(loaded.notices, SizeIs(1));
}

TEST_F(PreferencesTest, RememberTheDeviceWithItsDriver) {
  const Preferences chosen{.audioDriver = AudioDriver::PulseAudio, .audioDevice = "alsa_output.usb-headset"};
  savePreferences(*openPreferences(), chosen);
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, chosen);
  EXPECT_THAT(loaded.notices, IsEmpty());
}

// A device name means something only to the driver it was saved with. Here "hw:1,0" is saved for
// ALSA and the driver then becomes PulseAudio, so the device loads as empty, and without a notice,
// unlike the other fallbacks.
TEST_F(PreferencesTest, LeaveAnotherDriversDeviceOut) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::Alsa, .audioDevice = "hw:1,0"});
  storeRaw("sound/audio-driver", "pulseaudio");  // the driver changed since, by a hand or another version
  const LoadedPreferences loaded = restart();
  EXPECT_EQ(loaded.preferences, (Preferences{.audioDriver = AudioDriver::PulseAudio}));
  EXPECT_THAT(loaded.notices, IsEmpty());
}

// A remembered device against what the driver lists at the next start.
struct DeviceCase {
  const char* name;
  AudioDriver driver;
  // Compared with the first field of each listed device, not with its description.
  const char* remembered;
  std::vector<OutputDevice> listed;
  const char* kept;  // the device played into, or waited for, from this start
  bool told;         // whether a notice says it is not there
};

void PrintTo(const DeviceCase& row, std::ostream* out) { *out << row.name; }

class RememberedDevice : public ::testing::TestWithParam<DeviceCase> {};

// checkRememberedDevice changes the preferences in place and returns the notice, if there is one.
// The two are separate results: a device that is waited for stays in the preferences and is still
// told about.
TEST_P(RememberedDevice, IsKeptWhileListedOrWaitedForElseTheDefaultWithANotice) {
  Preferences preferences{.audioDriver = GetParam().driver, .audioDevice = GetParam().remembered};
  const std::optional<QString> notice = checkRememberedDevice(preferences, GetParam().listed);
  EXPECT_EQ(preferences.audioDevice.toStdString(), GetParam().kept);
  // Fatal on a mismatch, so the text is checked only when a notice was both expected and given.
  ASSERT_EQ(notice.has_value(), GetParam().told);
  if (notice) {
    EXPECT_THAT(notice->toStdString(), HasSubstr(std::string("\"") + GetParam().remembered + "\""));
    EXPECT_THAT(notice->toStdString(), HasSubstr("default output"));
  }
  EXPECT_EQ(preferences.audioDriver, GetParam().driver);
}

// The entry with an empty name is the default output, which an empty audioDevice selects.
const OutputDevice kDefault{"", "Default"};
constexpr auto kPulse = AudioDriver::PulseAudio;
// What happens to an unlisted device depends on the driver. PulseAudio, JACK and PipeWire keep it,
// so "second" stays "second" with a notice; ALSA drops it, so "hw:1,0" becomes "" with a notice.
// "Two" counts as unlisted because it matches only the description of "second".
INSTANTIATE_TEST_SUITE_P(
    Devices, RememberedDevice,
    ::testing::Values(
        DeviceCase{"Listed", kPulse, "second", {kDefault, {"first", "One"}, {"second", "Two"}}, "second", false},
        DeviceCase{"UnpluggedIsWaitedFor", kPulse, "second", {kDefault, {"first", "One"}}, "second", true},
        DeviceCase{"OnlyADescriptionAlike", kPulse, "Two", {kDefault, {"second", "Two"}}, "Two", true},
        DeviceCase{"ServerSilentOnlyTheDefault", kPulse, "second", {kDefault}, "second", true},
        DeviceCase{"JacksPortsNotThereAreWaitedFor", AudioDriver::Jack, "recorder:in_1", {kDefault}, "recorder:in_1", true},
        DeviceCase{"PipeWiresSinkNotThereIsWaitedFor", AudioDriver::PipeWire, "headset", {kDefault}, "headset", true},
        DeviceCase{"AlsasDeviceNotThereIsTheDefault", AudioDriver::Alsa, "hw:1,0", {kDefault}, "", true},
        DeviceCase{"TheDefaultIsAlwaysThere", kPulse, "", {kDefault}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

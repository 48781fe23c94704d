// What ZUMORI starts with: the remembered preferences with the command line over them, silence
// when the player turned ZUMORI's own sound off, and a word about a remembered choice that no
// longer works once the window shows.
#include "command_line.h"

#include "app/start_choices.h"
#include "app/startup.h"
#include "core/recording_player.h"
#include "core/silent_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace {

// One row: what was remembered, what the command line said, and the preferences the run must start
// with.
struct ChoiceCase {
  const char* name;
  Preferences remembered;
  // A field left out means the option was not given, so the remembered value stands. It is not the
  // same as a default: DriverBackToAutomatic gives Automatic outright, and that replaces the
  // remembered Jack.
  StartOptions options;
  Preferences expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase.
void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class ChoosingAtStart : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosingAtStart, PutsTheCommandLineOverThePreferences) {
  // A failure here prints no values, only that the two differ; the row's name tells which case it
  // was.
  EXPECT_TRUE(chooseAtStart(GetParam().remembered, GetParam().options) == GetParam().expected);
}

const Preferences kRemembered{.soundFont = "/fonts/mine.sf2",
                              .audioDriver = AudioDriver::Jack,
                              .midi = MidiBackend::Alsa,
                              .ownSound = OwnSound::On};

// Several expected values are filled by position: SoundFont, driver, MIDI, own sound. A member put
// among these in Preferences would shift them. NoSound, for one, keeps the first three of
// kRemembered and turns only the last to Off. In the device rows, naming PulseAudio again keeps
// "second", while naming Alsa leaves the device unset.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChoosingAtStart,
    ::testing::Values(
        ChoiceCase{"NoOptions", kRemembered, {}, kRemembered},
        ChoiceCase{"SoundFont", kRemembered, {.soundFont = "/other.sf3"},
                   {"/other.sf3", AudioDriver::Jack, MidiBackend::Alsa, OwnSound::On}},
        ChoiceCase{"DriverBackToAutomatic", kRemembered, {.audioDriver = AudioDriver::Automatic},
                   {"/fonts/mine.sf2", AudioDriver::Automatic, MidiBackend::Alsa, OwnSound::On}},
        ChoiceCase{"MidiOff", kRemembered, {.midi = MidiBackend::None},
                   {"/fonts/mine.sf2", AudioDriver::Jack, MidiBackend::None, OwnSound::On}},
        ChoiceCase{"NoSound", kRemembered, {.ownSound = OwnSound::Off},
                   {"/fonts/mine.sf2", AudioDriver::Jack, MidiBackend::Alsa, OwnSound::Off}},
        ChoiceCase{"AllOverDefaults", {},
                   {.soundFont = "a.sf2", .audioDriver = AudioDriver::Alsa, .midi = MidiBackend::Jack,
                    .ownSound = OwnSound::Off},
                   {"a.sf2", AudioDriver::Alsa, MidiBackend::Jack, OwnSound::Off}},
        // A device is its driver's: another driver on the command line plays into its own default.
        ChoiceCase{"DeviceWithItsDriver",
                   {.audioDriver = AudioDriver::PulseAudio, .audioDevice = "second"},
                   {.audioDriver = AudioDriver::PulseAudio},
                   {.audioDriver = AudioDriver::PulseAudio, .audioDevice = "second"}},
        ChoiceCase{"DeviceNotWithAnotherDriver",
                   {.audioDriver = AudioDriver::PulseAudio, .audioDevice = "second"},
                   {.audioDriver = AudioDriver::Alsa},
                   {.audioDriver = AudioDriver::Alsa}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the tests off the player's own settings: each test gets a new fixture, so a new folder
// with nothing remembered in it.
class StartPlatform : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // The path is global to the process and does not reach QSettings objects that already exist,
    // so it is set before a test opens the preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

private:
  QTemporaryDir folder_;
};

TEST_F(StartPlatform, PlaysNothingOfItsOwnWithNoSound) {
  Platform platform = startPlatform({.ownSound = OwnSound::Off});
  const auto player = platform.makeNotePlayer();
  // The cast gives null for any other kind of player, so this checks the type made, without
  // playing a note.
  EXPECT_NE(dynamic_cast<SilentPlayer*>(player.get()), nullptr);
  EXPECT_TRUE(platform.notices.empty());
}

TEST_F(StartPlatform, HasANoticeForARememberedSoundFontThatIsGone) {
  // Saved before startPlatform runs, with no options given after it, so both the missing SoundFont
  // and the silence can come only from the preferences.
  savePreferences(*openPreferences(), {.soundFont = "/no/such/font.sf2", .ownSound = OwnSound::Off});
  Platform platform = startPlatform({});
  ASSERT_THAT(platform.notices, SizeIs(1));
  EXPECT_THAT(platform.notices[0].toStdString(), HasSubstr("/no/such/font.sf2 does not exist"));
  // The remembered silence still holds: only the SoundFont fell back.
  EXPECT_NE(dynamic_cast<SilentPlayer*>(platform.makeNotePlayer().get()), nullptr);
}

TEST(StartUpNotices, AreToldOnceTheWindowShows) {
  // Declared before the application so that it is destroyed after it: QApplication needs argc and
  // argv valid for its whole life.
  CommandLine commandLine;
  Platform platform{.makeNotePlayer = [] { return std::make_unique<RecordingPlayer>(); },
                    .random = std::make_unique<StdRandomSource>(),
                    .dialogs = Dialogs::Hide,
                    .notices = {QStringLiteral("The SoundFont chosen before no longer works.")}};
  // The platform is moved in, so the notice is looked for in the application's reports afterwards.
  const auto app = startUp(commandLine.argc, commandLine.argv, std::move(platform));
  EXPECT_TRUE(app->mainWindow().isVisible());
  EXPECT_THAT(app->reports(), Contains(QStringLiteral("The SoundFont chosen before no longer works.")));
}

}  // namespace

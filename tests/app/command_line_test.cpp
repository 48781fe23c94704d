// ZUMORI's own options: what each command line asks for, Qt's options left to Qt, and what
// --no-sound and --midi= make of the platform.
#include "app/command_line.h"
#include "app/startup.h"
#include "platform/recording_player.h"
#include "platform/silent_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

struct CommandLineCase {
  std::string name;
  std::vector<const char*> arguments;  // after the program's name
  Options::Then then;
  MidiBackend midi;
  Sound sound;
};

void PrintTo(const CommandLineCase& commandLineCase, std::ostream* out) { *out << commandLineCase.name; }

const std::vector<CommandLineCase> kCases{
    {"nothing", {}, Options::Then::Play, MidiBackend::Auto, Sound::On},
    {"midi_auto", {"--midi=auto"}, Options::Then::Play, MidiBackend::Auto, Sound::On},
    {"midi_alsa", {"--midi=alsa"}, Options::Then::Play, MidiBackend::Alsa, Sound::On},
    {"midi_jack", {"--midi=jack"}, Options::Then::Play, MidiBackend::Jack, Sound::On},
    {"midi_none", {"--midi=none"}, Options::Then::Play, MidiBackend::None, Sound::On},
    {"the_last_midi_counts", {"--midi=alsa", "--midi=jack"}, Options::Then::Play, MidiBackend::Jack, Sound::On},
    {"no_sound", {"--no-sound"}, Options::Then::Play, MidiBackend::Auto, Sound::Off},
    {"no_sound_and_jack", {"--no-sound", "--midi=jack"}, Options::Then::Play, MidiBackend::Jack, Sound::Off},
    {"qt_options_are_qts", {"-platform", "offscreen", "--style=fusion"}, Options::Then::Play, MidiBackend::Auto,
     Sound::On},
    {"help", {"--help"}, Options::Then::ShowHelp, MidiBackend::Auto, Sound::On},
    {"short_help", {"-h"}, Options::Then::ShowHelp, MidiBackend::Auto, Sound::On},
    {"unknown_midi", {"--midi=pulse"}, Options::Then::Refuse, MidiBackend::Auto, Sound::On},
    {"empty_midi", {"--midi="}, Options::Then::Refuse, MidiBackend::Auto, Sound::On},
    {"midi_in_capitals", {"--midi=JACK"}, Options::Then::Refuse, MidiBackend::Auto, Sound::On},
};

class ReadingTheCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadingTheCommandLine, GivesWhatItAsksFor) {
  std::vector<const char*> argv{"zumori"};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  argv.push_back(nullptr);
  const Options options = readCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
  EXPECT_EQ(options.then, GetParam().then);
  if (options.then == Options::Then::Refuse) {
    EXPECT_THAT(options.refusal, HasSubstr(GetParam().arguments.back() + std::string("--midi=").size()));
    return;
  }
  EXPECT_EQ(options.midi, GetParam().midi);
  EXPECT_EQ(options.sound, GetParam().sound);
}

INSTANTIATE_TEST_SUITE_P(Options, ReadingTheCommandLine, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(Help, SaysHowToConnectZumoriToOtherMidiPrograms) {
  const std::string help(helpText());
  for (const char* expected : {"--midi=auto|alsa|jack|none", "--no-sound", "aconnect", "jack_connect", "patchbay",
                               "ZUMORI in:MIDI in", "ZUMORI out:MIDI out", "channel 1"}) {
    EXPECT_THAT(help, HasSubstr(expected));
  }
}

TEST(ApplyingOptions, NoSoundReplacesTheSynthesiserAndMidiNamesTheBackend) {
  Platform platform{.makeNotePlayer = [] { return std::make_unique<RecordingPlayer>(); }, .random = nullptr};
  Options options;
  options.sound = Sound::Off;
  options.midi = MidiBackend::Jack;
  applyOptions(options, platform);
  EXPECT_NE(dynamic_cast<SilentPlayer*>(platform.makeNotePlayer().get()), nullptr);
  EXPECT_EQ(platform.midi, MidiBackend::Jack);
}

TEST(ApplyingOptions, WithSoundTheSynthesiserStays) {
  Platform platform{.makeNotePlayer = [] { return std::make_unique<RecordingPlayer>(); }, .random = nullptr};
  applyOptions(Options{}, platform);
  EXPECT_NE(dynamic_cast<RecordingPlayer*>(platform.makeNotePlayer().get()), nullptr);
  EXPECT_EQ(platform.midi, MidiBackend::Auto);
}

}  // namespace

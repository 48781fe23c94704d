// Reading the command line: ZUMORI's own options, Qt's own options handed on untouched, and every
// kind of mistake a player can type.
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

// GoogleTest calls this to describe the two sides of a failed comparison. It finds the overload by
// argument-dependent lookup through the types the variant holds, so it stands outside the unnamed
// namespace below, where that lookup would miss it.
void PrintTo(const ParsedCommandLine& parsed, std::ostream* out) {
  // A variant holds one alternative at a time: get_if gives null when it is not a UsageError. The
  // early return matters, because std::get below throws when the variant holds something else.
  if (const auto* problem = std::get_if<UsageError>(&parsed)) {
    *out << "error: " << problem->message;
    return;
  }
  const auto& line = std::get<Invocation>(parsed);
  // An option that was not given prints as "-". That keeps it apart from an automatic choice made
  // explicitly: --audio-driver=auto is expected to set AudioDriver::Automatic, not to leave the
  // field empty.
  const StartOptions& options = line.options;
  *out << "request " << static_cast<int>(line.request) << ", soundfont " << options.soundFont.value_or("-")
       << ", driver " << (options.audioDriver ? nameOf(kAudioDriverNames, *options.audioDriver) : "-") << ", midi "
       << (options.midi ? nameOf(kMidiBackendNames, *options.midi) : "-") << ", own sound "
       << (options.ownSound ? nameOf(kOwnSoundNames, *options.ownSound) : "-") << ", Qt:";
  // The program's name comes first here too, as start() puts it at the head of the expected list.
  for (const auto& argument : options.qtArguments) {
    *out << " " << argument;
  }
}

namespace {

// Builds the expected result of an accepted line. The program's name goes in front of Qt's
// arguments, so a row lists only what follows it: {"-style", "fusion"} becomes {"zumori",
// "-style", "fusion"}, and a row without Qt options expects {"zumori"} alone. The options come by
// value, so the insertion changes only this copy.
Invocation start(StartOptions options = {}, Request request = Request::Start) {
  options.qtArguments.insert(options.qtArguments.begin(), "zumori");
  return {request, options};
}

// One command line and its outcome. As expected can hold either an Invocation or a UsageError,
// accepted and refused lines share one test body.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;  // after the program's name
  ParsedCommandLine expected;
};

// Lives in the same unnamed namespace as the row type, which is where GoogleTest's lookup searches
// for it.
void PrintTo(const CommandLineCase& row, std::ostream* out) { *out << row.name; }

class ReadingTheCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Variants holding different alternatives are never equal, so a line refused by mistake fails an
// accepted row, and the reverse. A refused row also pins the wording of its message.
TEST_P(ReadingTheCommandLine, GivesTheOptionsOrTheMistake) {
  std::vector<std::string> arguments{"zumori"};
  // GetParam() returns a reference to the stored row, so both iterators belong to the same vector.
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  EXPECT_EQ(parseCommandLine(arguments), GetParam().expected);
}

UsageError error(std::string message) { return {std::move(message)}; }

// A joined value starts after the first '=', so --soundfont=/a/b=c.sf3 keeps its second one. A Qt
// option that takes a value claims the next argument whatever it looks like: after -qwindowtitle,
// --no-sound goes to Qt and ownSound stays unset. Designated initialisers must follow the order in
// which StartOptions declares its fields. Row names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadingTheCommandLine,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, start()},
        CommandLineCase{"FileToPlay", {"song.mid"}, start({.file = "song.mid"})},
        CommandLineCase{"FileAmongOptions", {"--no-sound", "my song.kar", "-style", "fusion"},
                        start({.ownSound = OwnSound::Off, .file = "my song.kar", .qtArguments = {"-style", "fusion"}})},
        CommandLineCase{"Help", {"--help"}, start({}, Request::Help)},
        CommandLineCase{"ShortHelp", {"-h"}, start({}, Request::Help)},
        CommandLineCase{"Version", {"--version"}, start({}, Request::Version)},
        CommandLineCase{"HelpBeforeVersion", {"--version", "--help"}, start({}, Request::Help)},
        CommandLineCase{"SoundFontApart", {"--soundfont", "my font.sf2"}, start({.soundFont = "my font.sf2"})},
        CommandLineCase{"SoundFontJoined", {"--soundfont=/a/b=c.sf3"}, start({.soundFont = "/a/b=c.sf3"})},
        CommandLineCase{"LastSoundFontWins", {"--soundfont=a.sf2", "--soundfont", "b.sf2"},
                        start({.soundFont = "b.sf2"})},
        CommandLineCase{"PipeWire", {"--audio-driver=pipewire"}, start({.audioDriver = AudioDriver::PipeWire})},
        CommandLineCase{"PulseAudio", {"--audio-driver", "pulseaudio"}, start({.audioDriver = AudioDriver::PulseAudio})},
        CommandLineCase{"Alsa", {"--audio-driver=alsa"}, start({.audioDriver = AudioDriver::Alsa})},
        CommandLineCase{"Jack", {"--audio-driver", "jack"}, start({.audioDriver = AudioDriver::Jack})},
        CommandLineCase{"AutomaticDriver", {"--audio-driver=auto"}, start({.audioDriver = AudioDriver::Automatic})},
        CommandLineCase{"MidiNone", {"--midi=none"}, start({.midi = MidiBackend::None})},
        CommandLineCase{"MidiApart", {"--midi", "jack"}, start({.midi = MidiBackend::Jack})},
        CommandLineCase{"MidiAlsa", {"--midi=alsa"}, start({.midi = MidiBackend::Alsa})},
        CommandLineCase{"MidiAutomatic", {"--midi=auto"}, start({.midi = MidiBackend::Auto})},
        CommandLineCase{"NoSound", {"--no-sound"}, start({.ownSound = OwnSound::Off})},
        CommandLineCase{"KeysByPlace", {"--keys=place"}, start({.keysPlay = KeysPlay::ByPlace})},
        CommandLineCase{"KeysByLetters", {"--keys", "letters"}, start({.keysPlay = KeysPlay::ByLetters})},
        CommandLineCase{"QtOptionsAmongOurs",
                        {"-platform", "offscreen", "--no-sound", "-style", "fusion", "--midi=alsa", "-reverse",
                         "--qwindowgeometry", "100x100+0+0", "-style=fusion", "-display", ":3"},
                        start({.midi = MidiBackend::Alsa,
                               .ownSound = OwnSound::Off,
                               .qtArguments = {"-platform", "offscreen", "-style", "fusion", "-reverse",
                                               "--qwindowgeometry", "100x100+0+0", "-style=fusion", "-display",
                                               ":3"}})},
        CommandLineCase{"QtValueThatLooksLikeOurs", {"-qwindowtitle", "--no-sound"},
                        start({.qtArguments = {"-qwindowtitle", "--no-sound"}})},
        CommandLineCase{"QtOptionWithoutItsValue", {"-platform"}, start({.qtArguments = {"-platform"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// Names must match whole and in lower case: --sound and ALSA are both refused. An unknown option
// is reported without its value, so --frobnicate=3 names only '--frobnicate'. A missing value and
// an empty one differ: --soundfont "needs a value", --soundfont= "needs a file name". Asking for
// help does not hide a later mistake.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReadingTheCommandLine,
    ::testing::Values(
        CommandLineCase{"UnknownOption", {"--frobnicate"}, error("unknown option '--frobnicate'")},
        CommandLineCase{"UnknownOptionWithValue", {"--frobnicate=3"}, error("unknown option '--frobnicate'")},
        CommandLineCase{"OurOptionWithOneDash", {"-soundfont", "a.sf2"}, error("unknown option '-soundfont'")},
        CommandLineCase{"PrefixOfAnOption", {"--sound"}, error("unknown option '--sound'")},
        CommandLineCase{"StrayArgument", {"a.mid", "song.mid"}, error("unexpected argument 'song.mid'")},
        CommandLineCase{"LoneDash", {"-"}, error("unexpected argument '-'")},
        CommandLineCase{"SoundFontWithoutFile", {"--soundfont"}, error("option '--soundfont' needs a value")},
        CommandLineCase{"SoundFontEmpty", {"--soundfont="}, error("option '--soundfont' needs a file name")},
        CommandLineCase{"DriverWithoutName", {"--no-sound", "--audio-driver"},
                        error("option '--audio-driver' needs a value")},
        CommandLineCase{"UnknownDriver", {"--audio-driver", "oss"},
                        error("option '--audio-driver' takes auto, pipewire, pulseaudio, alsa or jack, not 'oss'")},
        CommandLineCase{"DriverInCapitals", {"--audio-driver=ALSA"},
                        error("option '--audio-driver' takes auto, pipewire, pulseaudio, alsa or jack, not 'ALSA'")},
        CommandLineCase{"UnknownMidi", {"--midi=coremidi"},
                        error("option '--midi' takes auto, alsa, jack or none, not 'coremidi'")},
        CommandLineCase{"EmptyMidi", {"--midi="}, error("option '--midi' takes auto, alsa, jack or none, not ''")},
        CommandLineCase{"UnknownKeys", {"--keys=azerty"}, error("option '--keys' takes letters or place, not 'azerty'")},
        CommandLineCase{"NoSoundWithValue", {"--no-sound=yes"}, error("option '--no-sound' takes no value")},
        CommandLineCase{"HelpWithValue", {"--help=all"}, error("option '--help' takes no value")},
        CommandLineCase{"MistakeAfterHelp", {"--help", "--frobnicate"}, error("unknown option '--frobnicate'")},
        CommandLineCase{"MistakeAmongQtOptions", {"-platform", "xcb", "--midi=on"},
                        error("option '--midi' takes auto, alsa, jack or none, not 'on'")}),
    [](const auto& info) { return std::string(info.param.name); });

// QApplication keeps using the argument count and pointers it was given, so they have to stay
// valid as long as it lives.
TEST(ArgumentVector, GivesQtACountAndNullEndedPointersThatStay) {
  ArgumentVector arguments({"zumori", "-platform", "offscreen"});
  // Stops the test here on a wrong count, before the indexing below relies on it.
  ASSERT_EQ(arguments.count(), 3);
  char** values = arguments.values();
  EXPECT_STREQ(values[0], "zumori");
  EXPECT_STREQ(values[2], "offscreen");
  // As in main's argv, the entry at index count() is null and is not counted: three arguments,
  // null at index 3.
  EXPECT_EQ(values[3], nullptr);
  // A second call must hand out the same array, not a rebuilt one that would leave earlier
  // pointers dangling.
  EXPECT_EQ(arguments.values(), values);
}

}  // namespace

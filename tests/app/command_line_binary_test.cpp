// The real binary's command line: help and version, and every kind of mistake, each ending with
// its exit status before any window could show.
#include "zumori_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <ostream>
#include <string>
#include <vector>

using ::testing::ContainsRegex;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

namespace {

constexpr int kLongestRunMs = 10000;
constexpr int kSuccess = 0;
constexpr int kUsage = 2;

struct Ending {
  int exitStatus = -1;
  std::string out;
  std::string errors;
};

// How the binary ends with the arguments, on the platform plugin named. Fails the test when it
// has not ended in time: a started instrument never ends by itself.
Ending runZumori(const std::vector<std::string>& arguments, const QString& platform) {
  QProcess zumori;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  zumori.setProcessEnvironment(environment);
  QStringList list;
  for (const auto& argument : arguments) {
    list << QString::fromStdString(argument);
  }
  zumori.start(QStringLiteral(ZUMORI_BINARY), list);
  if (!zumori.waitForFinished(kLongestRunMs)) {
    zumori.kill();
    zumori.waitForFinished();
    ADD_FAILURE() << "zumori was still running after " << kLongestRunMs << " ms";
    return {};
  }
  EXPECT_EQ(zumori.exitStatus(), QProcess::NormalExit);
  return {zumori.exitCode(), zumori.readAllStandardOutput().toStdString(),
          zumori.readAllStandardError().toStdString()};
}

struct BinaryCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitStatus;
  const char* out;     // a regular expression the whole standard output matches
  const char* errors;  // the same for standard error
};

void PrintTo(const BinaryCase& row, std::ostream* out) { *out << row.name; }

constexpr char kHelp[] =
    "Usage: zumori \\[OPTION\\]\\.\\.\\. \\[QT-OPTION\\]\\.\\.\\. \\[FILE\\]\n"
    "(.|\n)*--soundfont FILE (.|\n)*--audio-driver NAME (.|\n)*--midi=BACKEND (.|\n)*--no-sound "
    "(.|\n)*--help (.|\n)*--version (.|\n)*-platform NAME(.|\n)*";
constexpr char kVersion[] = "zumori " ZUMORI_VERSION "\nLicence GPL-3\\.0-or-later(.|\n)*";

// One line saying what is wrong, the usage line and where to learn more; nothing else.
std::string usageError(const std::string& problem) {
  return "zumori: " + problem + "\nUsage: zumori .*\nTry 'zumori --help' for more\\.\n";
}

class RunningWithACommandLine : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(RunningWithACommandLine, EndsAtOnceWithItsStatusAndText) {
  const BinaryCase& row = GetParam();
  const Ending ending = runZumori(row.arguments, QStringLiteral("offscreen"));
  EXPECT_EQ(ending.exitStatus, row.exitStatus);
  EXPECT_THAT(ending.out, MatchesRegex(row.out));
  EXPECT_THAT(ending.errors, MatchesRegex(row.errors));
}

// Qt aborts when it cannot load the platform plugin named, so the same answer with one that does
// not exist shows that the binary answered before Qt opened any display or window.
TEST_P(RunningWithACommandLine, AnswersBeforeQtOpensADisplay) {
  const BinaryCase& row = GetParam();
  const Ending offscreen = runZumori(row.arguments, QStringLiteral("offscreen"));
  const Ending noPlatform = runZumori(row.arguments, QStringLiteral("no-such-platform"));
  EXPECT_EQ(noPlatform.exitStatus, offscreen.exitStatus);
  EXPECT_EQ(noPlatform.out, offscreen.out);
  EXPECT_EQ(noPlatform.errors, offscreen.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunningWithACommandLine,
    ::testing::Values(BinaryCase{"Help", {"--help"}, kSuccess, kHelp, ""},
                      BinaryCase{"ShortHelp", {"-h"}, kSuccess, kHelp, ""},
                      BinaryCase{"HelpAmongOtherOptions", {"--no-sound", "--help", "-platform", "xcb"}, kSuccess,
                                 kHelp, ""},
                      BinaryCase{"Version", {"--version"}, kSuccess, kVersion, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The patterns are made once and live for the whole run, as the rows point into them.
const std::vector<std::string>& errorPatterns() {
  static const std::vector<std::string> patterns{
      usageError("unknown option '--frobnicate'"),
      usageError("option '--audio-driver' takes auto, pipewire, pulseaudio, alsa or jack, not 'oss'"),
      usageError("option '--audio-driver' needs a value"),
      usageError("option '--midi' takes auto, alsa, jack or none, not 'coremidi'"),
      usageError("option '--soundfont': /no/such/folder/font\\.sf2 does not exist\\."),
      usageError("option '--soundfont': " ZUMORI_BINARY " is not a SoundFont \\(an SF2, SF3 or DLS file\\)\\."),
      usageError("option '--no-sound' takes no value"),
      usageError("unexpected argument 'song\\.mid'"),
  };
  return patterns;
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, RunningWithACommandLine,
    ::testing::Values(
        BinaryCase{"UnknownOption", {"--frobnicate"}, kUsage, "", errorPatterns()[0].c_str()},
        BinaryCase{"UnknownDriver", {"--audio-driver", "oss"}, kUsage, "", errorPatterns()[1].c_str()},
        BinaryCase{"DriverWithoutName", {"--audio-driver"}, kUsage, "", errorPatterns()[2].c_str()},
        BinaryCase{"UnknownMidi", {"--midi=coremidi"}, kUsage, "", errorPatterns()[3].c_str()},
        BinaryCase{"MissingSoundFont", {"--soundfont", "/no/such/folder/font.sf2"}, kUsage, "",
                   errorPatterns()[4].c_str()},
        BinaryCase{"ProgramAsSoundFont", {"--soundfont=" ZUMORI_BINARY}, kUsage, "", errorPatterns()[5].c_str()},
        BinaryCase{"NoSoundWithValue", {"--no-sound=1"}, kUsage, "", errorPatterns()[6].c_str()},
        BinaryCase{"StrayArgument", {"a.mid", "song.mid", "-platform", "offscreen"}, kUsage, "", errorPatterns()[7].c_str()},
        BinaryCase{"UnknownOptionAfterHelp", {"--help", "--frobnicate"}, kUsage, "", errorPatterns()[0].c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

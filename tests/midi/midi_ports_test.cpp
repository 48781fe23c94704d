// MIDI ports where a system is missing, as on a machine without sound hardware: one line for the
// player, nothing from the libraries, and the instrument plays on.
#include "command_line.h"
#include "midi/midi_out.h"
#include "midi/midi_ports.h"
#include "recording_midi_handler.h"
#include "scoped_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

TEST(MidiBackendNames, EachNameOfTheCommandLineChoosesItsBackendAndNoOtherDoes) {
  for (const auto backend : {MidiBackend::Auto, MidiBackend::Alsa, MidiBackend::Jack, MidiBackend::None}) {
    EXPECT_EQ(midiBackendNamed(nameOf(backend)), backend);
  }
  for (const auto* name : {"", "ALSA", "pulse", "jack ", "auto=1"}) {
    EXPECT_EQ(midiBackendNamed(name), std::nullopt) << name;
  }
}

bool sequencerPresent() { return access("/dev/snd/seq", F_OK) == 0; }

// Whatever the process writes on standard error while it lives, read back when it ends.
class CapturedStandardError {
public:
  CapturedStandardError() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;
  ~CapturedStandardError() { restore(); }

  std::string text() {
    restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }
  std::FILE* file_;
  int saved_;
};

struct MissingCase {
  std::string name;
  MidiBackend backend;
  std::vector<std::string> lines;  // what each line the player reads mentions
};

void PrintTo(const MissingCase& missingCase, std::ostream* out) { *out << missingCase.name; }

class WithoutMidiSystems : public ::testing::TestWithParam<MissingCase> {};

// No sequencer here, and no JACK server under the name the test looks for: each backend asked for
// by name says once that it is missing; under auto a missing JACK is no news.
TEST_P(WithoutMidiSystems, SaysOnceWhatIsMissingAndPlaysOn) {
  const auto& [name, backend, lines] = GetParam();
  if ((backend == MidiBackend::Alsa || backend == MidiBackend::Auto) && sequencerPresent()) {
    GTEST_SKIP() << "this machine has an ALSA sequencer";
  }
  ScopedEnvironment environment;
  environment.set("JACK_DEFAULT_SERVER", "zumori-no-server-" + std::to_string(getpid()));
  environment.set("JACK_NO_START_SERVER", "1");
  CommandLine commandLine;
  QCoreApplication application(commandLine.argc, commandLine.argv);
  RecordingMidiHandler handler;
  MidiPorts ports(handler);
  QSignalSpy told(&ports, &MidiPorts::unavailable);
  CapturedStandardError standardError;

  ports.open(backend);
  MidiOut out(ports);
  out.setInstrument(5);
  out.playNote(60, 100);
  out.playNote(60, 0);
  QCoreApplication::processEvents();

  EXPECT_TRUE(ports.openSystems().empty());
  ASSERT_EQ(told.size(), static_cast<qsizetype>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = told.at(static_cast<qsizetype>(i)).at(0).toString().toStdString();
    EXPECT_THAT(line, HasSubstr(lines[i]));
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
  }
  EXPECT_EQ(standardError.text(), "") << "the libraries said something of their own";
  EXPECT_TRUE(handler.messages.empty());
}

const std::vector<MissingCase> kMissing{
    {"alsa", MidiBackend::Alsa, {"/dev/snd/seq"}},
    {"auto", MidiBackend::Auto, {"/dev/snd/seq"}},
    {"jack", MidiBackend::Jack, {"no JACK server is running"}},
    {"none", MidiBackend::None, {}},
};

INSTANTIATE_TEST_SUITE_P(Midi, WithoutMidiSystems, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return info.param.name; });

}  // namespace

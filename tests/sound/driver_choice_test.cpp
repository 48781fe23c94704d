// The driver the player chose is the only one tried: with a PulseAudio server of the test's own up
// and every other output failing, choosing another driver never falls back to PulseAudio and tells
// the player which driver failed; choosing PulseAudio plays through it, with its latency known.
// Chosen while playing, a driver takes over at once and nothing that rang hangs on.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/keeper_time.h"
#include "sound/listening.h"
#include "sound/played_notes.h"
#include "sound/sound_engine.h"
#include "sound/only_pulseaudio.h"
#include "sound/sound_servers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr int kDriverToldWithinMs = 5'000;
constexpr int kDriverOpensWithinMs = 5'000;
constexpr double kDriverNoNote = 0.005;  // a tenth of the softest note played here

// Only PulseAudio answers here.
class ChosenDriver : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
    ASSERT_TRUE(dir_.isValid());
    ASSERT_NO_FATAL_FAILURE(playOnlyThrough(server_, environment_, dir_));
  }

  FluidPlayer& start(AudioDriver driver) {
    player_ = std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, driver});
    problems_ = std::make_unique<QSignalSpy>(player_.get(), &FluidPlayer::problem);
    EXPECT_TRUE(player_->waitUntilReady(30s));
    return *player_;
  }

  // Whether an output opened and played its first period within the limit.
  bool opened(FluidPlayer& player) {
    return QTest::qWaitFor([&player] { return player.outputLatencyMs().has_value(); }, kDriverOpensWithinMs);
  }

  // Whether A4 is heard through the server, at its pitch, when played.
  ::testing::AssertionResult heardA4(FluidPlayer& player) {
    const auto heard = server_.record(1000ms, [&player] { player.playNote(kA4, 100); });
    player.playNote(kA4, 0);
    const auto onset = std::ranges::find_if(heard, [](float sample) { return std::abs(sample) > kDriverNoNote; });
    if (onset == heard.end()) {
      return ::testing::AssertionFailure() << "nothing was heard";
    }
    const std::span<const float> note(onset, heard.end());
    if (note.size() < std::size_t(kRate / 2)) {
      return ::testing::AssertionFailure() << "the note was heard half a second late";
    }
    const double pitch = listening::pitch(note.subspan(kRate / 10), kRate, kRate / 10);
    if (std::abs(pitch - kA4Hz) > kA4Hz * 0.03) {
      return ::testing::AssertionFailure() << "heard at " << pitch << " Hz";
    }
    return ::testing::AssertionSuccess();
  }

  QTemporaryDir dir_;  // first made, last gone: the player reads its ALSA configuration until it goes
  ScopedEnvironment environment_;
  CommandLine commandLine_;
  QCoreApplication application_{commandLine_.argc, commandLine_.argv};
  PulseServer server_;
  std::unique_ptr<FluidPlayer> player_;
  std::unique_ptr<QSignalSpy> problems_;
};

struct Unreachable {
  AudioDriver driver;
  const char* told;  // the driver's name in the words the player reads
};

void PrintTo(const Unreachable& c, std::ostream* out) { *out << nameOf(kAudioDriverNames, c.driver); }

class UnreachableDriver : public ChosenDriver, public ::testing::WithParamInterface<Unreachable> {};

TEST_P(UnreachableDriver, IsTheOnlyOneTriedAndThePlayerIsToldWhichFailed) {
  FluidPlayer& player = start(GetParam().driver);
  ASSERT_TRUE(problems_->wait(kDriverToldWithinMs)) << "the player was not told the driver failed";
  const std::string told = problems_->at(0).at(0).toString().toStdString();
  EXPECT_THAT(told, HasSubstr(std::string("The audio driver chosen, ") + GetParam().told + ", could not be opened"));
  // Enough retries for the keeper to have fallen back to another driver, had it been going to.
  ASSERT_TRUE(retriesFallDue(player.engine()->outputClock)) << "the output's keeper did not act on its time";
  EXPECT_EQ(player.outputDescription(), "none") << "another driver was opened";
  EXPECT_EQ(player.outputLatencyMs(), std::nullopt);
  EXPECT_EQ(problems_->count(), 1) << "told more than once";
}

INSTANTIATE_TEST_SUITE_P(Drivers, UnreachableDriver,
                         ::testing::Values(Unreachable{AudioDriver::Jack, "JACK"},
                                           Unreachable{AudioDriver::Alsa, "ALSA"},
                                           Unreachable{AudioDriver::PipeWire, "PipeWire"}),
                         [](const auto& info) { return std::string(nameOf(kAudioDriverNames, info.param.driver)); });

TEST_F(ChosenDriver, PulseAudioChosenPlaysThroughItWithTheLatencyItGranted) {
  FluidPlayer& player = start(AudioDriver::PulseAudio);
  for (int waited = 0; waited < kDriverOpensWithinMs && !player.outputLatencyMs(); waited += 50) {
    QTest::qWait(50);
  }
  EXPECT_THAT(player.outputDescription().toStdString(), StartsWith("pulseaudio"));
  const auto latency = player.outputLatencyMs();
  ASSERT_TRUE(latency.has_value()) << "no latency known once the output played";
  std::printf("PulseAudio chosen: %s; latency %.1f ms\n", qPrintable(player.outputDescription()), *latency);
  EXPECT_GT(*latency, 1.0);
  EXPECT_LT(*latency, 50.0);

  player.setInstrument(kClarinet);
  const auto heard = server_.record(1500ms, [&player] { player.playNote(kA4, 100); });
  player.playNote(kA4, 0);
  const auto onset = std::ranges::find_if(heard, [](float sample) { return std::abs(sample) > kDriverNoNote; });
  ASSERT_NE(onset, heard.end()) << "nothing was heard";
  const std::span<const float> note(onset, heard.end());
  ASSERT_GE(note.size(), std::size_t(kRate / 2)) << "the note was heard a second late";
  EXPECT_NEAR(listening::pitch(note.subspan(kRate / 10), kRate, kRate / 10), kA4Hz, kA4Hz * 0.03);
  EXPECT_TRUE(problems_->isEmpty());
}

TEST_F(ChosenDriver, ChosenWhileANoteRingsTakesOverAtOnceAndNothingHangsOn) {
  FluidPlayer& player = start(AudioDriver::PulseAudio);
  ASSERT_TRUE(opened(player));
  player.setInstrument(kClarinet);
  player.playNote(kA4, 100);  // held: a clarinet sounds until its key is let go

  player.setOutput(AudioDriver::Jack, {});
  ASSERT_TRUE(problems_->wait(kDriverToldWithinMs)) << "the player was not told JACK failed";
  EXPECT_THAT(problems_->at(0).at(0).toString().toStdString(), HasSubstr("JACK"));
  EXPECT_EQ(player.outputDescription(), "none");

  player.setOutput(AudioDriver::PulseAudio, {});
  ASSERT_TRUE(opened(player)) << "PulseAudio did not open when chosen again";
  EXPECT_THAT(player.outputDescription().toStdString(), StartsWith("pulseaudio"));
  const auto after = server_.record(500ms, [] {});
  EXPECT_LT(listening::rms(after), kDriverNoNote) << "the note held before the switches rings on";
  EXPECT_TRUE(heardA4(player)) << "the next note";
}

// Played the moment the player is made, before its SoundFont is read and its output has opened (as
// a click just after the window shows), a note is heard once both are ready.
TEST_F(ChosenDriver, ANotePlayedAsThePlayerStartsIsHeardOnceItsOutputOpens) {
  bool early = false;
  const auto heard = server_.record(1500ms, [this, &early] {
    player_ = std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PulseAudio});
    early = !player_->outputLatencyMs().has_value();
    player_->setInstrument(kClarinet);
    player_->playNote(kA4, 100);
  });
  if (!early) {
    GTEST_SKIP() << "the output had opened before the note";
  }
  const auto onset = std::ranges::find_if(heard, [](float sample) { return std::abs(sample) > kDriverNoNote; });
  ASSERT_NE(onset, heard.end()) << "the note played as the player started was dropped";
  std::vector<float> note(onset, heard.end());
  // On a busy machine the output may open so late that little of the note is left in the
  // recording; the clarinet is held, so its pitch is taken from a fresh listen instead.
  if (note.size() < std::size_t(kRate / 2)) {
    note = server_.record(500ms, [] {});
  }
  ASSERT_GE(note.size(), std::size_t(kRate / 5));
  EXPECT_NEAR(listening::pitch(std::span<const float>(note).subspan(kRate / 10), kRate, kRate / 10), kA4Hz,
              kA4Hz * 0.03);
}

}  // namespace

// Real sound: the FluidSynth player rendered offline, without an audio device, and listened to.
#include "command_line.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/played_notes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

struct Sound {
  std::vector<float> left;

  double rms(std::size_t from, std::size_t to) const {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
      sum += double(left[i]) * left[i];
    }
    return std::sqrt(sum / double(to - from));
  }
  double rms() const { return rms(0, left.size()); }

  // The strongest period by autocorrelation between 50 Hz and 2 kHz, as a frequency.
  double pitch(std::size_t from, std::size_t length) const {
    double best = 0;
    int bestLag = 0;
    for (int lag = kRate / 2000; lag <= kRate / 50; ++lag) {
      double sum = 0;
      for (std::size_t i = from; i < from + length; ++i) {
        sum += double(left[i]) * left[i + static_cast<std::size_t>(lag)];
      }
      if (sum > best) {
        best = sum;
        bestLag = lag;
      }
    }
    return bestLag == 0 ? 0 : double(kRate) / bestLag;
  }
};

class Sounding : public ::testing::Test {
protected:
  void SetUp() override {
    player = std::make_unique<FluidPlayer>(AudioOutput::None);
    ASSERT_TRUE(player->waitUntilReady(30s)) << "the General MIDI SoundFont did not load";
  }

  Sound render(double seconds) {
    Sound sound;
    sound.left.resize(static_cast<std::size_t>(seconds * kRate));
    std::vector<float> right(sound.left.size());
    player->render(sound.left, right);
    return sound;
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  std::unique_ptr<FluidPlayer> player;
};

TEST_F(Sounding, ANoteIsHeardAtItsPitchFromTheFirstBlock) {
  // Silence long enough for the output to rest: the note must wake it.
  EXPECT_LT(render(0.5).rms(), 1e-6);
  player->playNote(69, 100);
  Sound sound = render(0.6);
  const auto firstBlock = std::ranges::find_if(sound.left.begin(), sound.left.begin() + 64,
                                               [](float sample) { return std::abs(sample) > 1e-6f; });
  EXPECT_NE(firstBlock, sound.left.begin() + 64) << "nothing in the first 64 frames";
  EXPECT_GT(sound.rms(), 0.01);
  EXPECT_NEAR(sound.pitch(kRate / 10, kRate / 10), 440.0, 440.0 * 0.03);
}

TEST_F(Sounding, ANoteOffLetsTheNoteDecay) {
  player->playNote(60, 100);
  const double sounding = render(0.3).rms();
  player->playNote(60, 0);
  const Sound after = render(2.0);
  EXPECT_LT(after.rms(after.left.size() - kRate / 10, after.left.size()), sounding / 20);
}

TEST_F(Sounding, SeveralNotesSoundTogether) {
  player->playNote(60, 100);
  const double one = render(0.2).rms();
  player->playNote(64, 100);
  player->playNote(67, 100);
  EXPECT_GT(render(0.2).rms(), one * 1.3);
}

TEST_F(Sounding, AnotherInstrumentSoundsDifferent) {
  player->playNote(60, 100);
  const Sound piano = render(0.5);
  player->playNote(60, 0);
  render(2.0);
  player->setInstrument(41);  // Violin
  player->playNote(60, 100);
  const Sound violin = render(0.5);
  // Same pitch, different sound: the waveforms do not line up.
  double dot = 0;
  for (std::size_t i = 0; i < piano.left.size(); ++i) {
    dot += double(piano.left[i]) * violin.left[i];
  }
  const double correlation = dot / (piano.rms() * violin.rms() * double(piano.left.size()));
  EXPECT_LT(std::abs(correlation), 0.5);
  EXPECT_NEAR(violin.pitch(kRate / 4, kRate / 10), 261.6, 261.6 * 0.03);
}

TEST_F(Sounding, VelocitiesPast127SoundAs127) {
  player->playNote(60, 127);
  const Sound loudest = render(0.3);
  player->playNote(60, 0);
  render(3.0);
  player->playNote(60, 154);
  const Sound beyond = render(0.3);
  EXPECT_GT(beyond.rms(), 0.01);
  EXPECT_NEAR(beyond.rms(), loudest.rms(), loudest.rms() * 0.05);
}

TEST_F(Sounding, PitchBendMovesTheNoteByUpToTwoSemitones) {
  player->playNote(69, 100);
  player->pitchBend(16383);
  EXPECT_NEAR(render(0.6).pitch(kRate / 10, kRate / 10), 493.9, 493.9 * 0.02);  // B4
  player->pitchBend(8192);
  EXPECT_NEAR(render(0.3).pitch(kRate / 10, kRate / 10), 440.0, 440.0 * 0.02);
  player->pitchBend(-1);  // not MIDI: not sent
  player->pitchBend(16384);
  EXPECT_NEAR(render(0.3).pitch(kRate / 10, kRate / 10), 440.0, 440.0 * 0.02);
}

TEST_F(Sounding, TheSustainPedalHoldsANoteAfterItsNoteOffUntilItIsLetGo) {
  player->setInstrument(20);  // Church Organ: sounds at one level for as long as it is held
  player->controlChange(64, 127);
  player->playNote(60, 100);
  const double held = render(0.3).rms();
  player->playNote(60, 0);
  const Sound pedalDown = render(1.0);
  EXPECT_GT(pedalDown.rms(pedalDown.left.size() - kRate / 10, pedalDown.left.size()), held / 2);
  player->controlChange(64, 0);
  const Sound letGo = render(2.0);
  EXPECT_LT(letGo.rms(letGo.left.size() - kRate / 10, letGo.left.size()), held / 20);
}

TEST_F(Sounding, NotesOutsideMidiAreNotPlayedAndFailNothing) {
  for (std::int64_t note : {-1, 128, 130, 136}) {
    player->playNote(note, 100);
    player->playNote(note, 0);
  }
  player->setInstrument(0);
  player->setInstrument(500);
  EXPECT_LT(render(0.3).rms(), 1e-6);
}

// A real output without a sound card: ALSA's null device, reached through a home folder whose ALSA
// configuration makes it the default, with PulseAudio pointed at a socket that is not there.
class NullDeviceOutput : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    QFile configuration(home.filePath(".asoundrc"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("pcm.!default {\n  type null\n}\n");
    configuration.close();
    environment.set("HOME", home.path().toStdString());
    environment.set("PULSE_SERVER", "unix:" + home.filePath("no-server").toStdString());
    player = std::make_unique<FluidPlayer>(AudioOutput::Device);
    ASSERT_TRUE(player->waitUntilReady(30s)) << "the General MIDI SoundFont did not load";
  }
  void TearDown() override { player.reset(); }

  // Processor time the whole process spends over the given wall time.
  static std::chrono::nanoseconds busyDuring(std::chrono::milliseconds wall) {
    const auto now = [] {
      timespec time{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
      return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const auto before = now();
    std::this_thread::sleep_for(wall);
    return now() - before;
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  QTemporaryDir home;
  ScopedEnvironment environment;
  std::unique_ptr<FluidPlayer> player;
};

TEST_F(NullDeviceOutput, AsksForTheSmallBufferAndSaysWhatItGot) {
  // The output opens on a thread of its own, apart from the SoundFont: wait for it to have opened.
  for (int poll = 0; poll < 200 && player->outputDescription() == QStringLiteral("none"); ++poll) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_THAT(player->outputDescription().toStdString(),
              AllOf(HasSubstr("alsa: asked 2 × 128 frames (5.3 ms) at 48000 Hz"), HasSubstr("reported no change")));
}

TEST_F(NullDeviceOutput, RestsWhileNothingSoundsAndWakesForTheNextNote) {
  // The output rests after a tenth of a second of silence; a busy machine may take longer to get there.
  ASSERT_TRUE(QTest::qWaitFor([this] { return player->outputResting(); }, 10'000)) << "the output never rested";
  // The quietest of a few seconds: at rest is what the process settles to, not a one-off blip of
  // a loaded machine.
  const auto resting = std::min({busyDuring(1s), busyDuring(1s), busyDuring(1s)});
  player->setInstrument(17);  // Drawbar Organ: it sounds for as long as the key is held
  player->playNote(60, 100);
  const auto sounding = busyDuring(1s);
  player->playNote(60, 0);
  EXPECT_LT(resting, 10ms) << "more than 1 % of a core while nothing sounds";
  EXPECT_GT(sounding, resting * 3 + 5ms) << "a held note is not being rendered";
}

TEST_F(NullDeviceOutput, NotesTheOutputRendersAreNeverReportedLost) {
  QSignalSpy problems(player.get(), &FluidPlayer::problem);
  // Notes spread over several of the output's watches, with rests long enough for it to sleep.
  for (int note = 60; note < 64; ++note) {
    player->playNote(note, 100);
    problems.wait(note % 2 == 0 ? 300 : 1200);
  }
  problems.wait(2500);
  EXPECT_EQ(problems.count(), 0) << problems.value(0).value(0).toString().toStdString();
}
// A click in the first moments after the window shows, while the SoundFont is still being read,
// waits for it and sounds as soon as it is read. Reading the General MIDI SoundFont takes long
// enough for a note played at once to come first; on the rare run where it does not, the player is
// made again.
TEST(EarlyNote, PlayedWhileTheSoundFontIsReadSoundsAsSoonAsItIs) {
  CommandLine commandLine;
  QCoreApplication application(commandLine.argc, commandLine.argv);
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FluidPlayer player(AudioOutput::None);
    if (player.waitUntilReady(0ms)) {
      continue;  // read already: this one cannot tell
    }
    player.playNote(69, 100);
    Sound sound;
    sound.left.resize(static_cast<std::size_t>(0.6 * kRate));
    std::vector<float> right(sound.left.size());
    player.render(sound.left, right);
    EXPECT_GT(sound.rms(), 0.01) << "the note played before the SoundFont was read was dropped";
    EXPECT_NEAR(sound.pitch(kRate / 10, kRate / 10), 440.0, 440.0 * 0.03);
    return;
  }
  GTEST_SKIP() << "the SoundFont was read before a note could be played, " << kAttempts << " times";
}

struct BrokenFont {
  const char* what;
  QByteArray contents;  // empty: the file is not there at all
};

class BrokenSoundFont : public ::testing::TestWithParam<BrokenFont> {};

TEST_P(BrokenSoundFont, LeavesThePlayerSilentAndSaysWhatWouldFixIt) {
  CommandLine commandLine;
  QCoreApplication application(commandLine.argc, commandLine.argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("font.sf2");
  if (!GetParam().contents.isEmpty()) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().contents);
  }
  FluidPlayer player(AudioOutput::None, path);
  QSignalSpy problems(&player, &FluidPlayer::problem);
  EXPECT_FALSE(player.waitUntilReady(10s));
  player.playNote(60, 100);
  ASSERT_TRUE(problems.wait(2000));
  QCoreApplication::processEvents();
  ASSERT_EQ(problems.count(), 1);
  EXPECT_THAT(problems[0][0].toString().toStdString(), HasSubstr("fluid-soundfont-gm"));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, BrokenSoundFont,
    ::testing::Values(BrokenFont{"Missing", {}}, BrokenFont{"NotASoundFont", "This is not a SoundFont at all."},
                      BrokenFont{"Truncated", QByteArray("RIFF\x10\x00\x00\x00sfbkLIST", 16)}),
    [](const ::testing::TestParamInfo<BrokenFont>& info) { return std::string(info.param.what); });

}  // namespace

// A MIDI keyboard's other messages reach the synthesiser, in their turn with the notes: the pitch
// bend moves the pitch, the volume controller the loudness, and values outside MIDI fail nothing.
#include "command_line.h"
#include "sound/fluid_player.h"
#include "sound/listening.h"
#include "sound/played_notes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr double kTwoSemitonesUp = 493.9;  // FluidSynth's bend range is two semitones either way
constexpr int kBendUp = 16383;
constexpr int kVolume = 7;
constexpr std::size_t kPitchWindow = kRate / 10;

class MidiMessages : public ::testing::Test {
protected:
  void SetUp() override {
    player = std::make_unique<FluidPlayer>(AudioOutput::None);
    ASSERT_TRUE(player->waitUntilReady(30s)) << "the General MIDI SoundFont did not load";
  }
  std::vector<float> playA4() {
    player->playNote(kA4, 100);
    std::vector<float> left(kRate / 2), right(left.size());
    player->render(left, right);
    return left;
  }
  static double pitchOf(const std::vector<float>& sound) {
    return listening::pitch(std::span<const float>(sound).subspan(kRate / 10), kRate, kPitchWindow);
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  std::unique_ptr<FluidPlayer> player;
};

TEST_F(MidiMessages, ThePitchBendMovesTheNote) {
  player->pitchBend(kBendUp);
  EXPECT_NEAR(pitchOf(playA4()), kTwoSemitonesUp, kTwoSemitonesUp * 0.03);
}

TEST_F(MidiMessages, TheVolumeControllerSetsTheLoudness) {
  const double full = listening::rms(playA4());
  player->playNote(kA4, 0);
  player->controlChange(kVolume, 0);
  EXPECT_LT(listening::rms(playA4()), full / 10);
}

TEST_F(MidiMessages, ValuesOutsideMidiAreIgnoredAndFailNothing) {
  player->pitchBend(-1);
  player->pitchBend(kBendUp + 1);
  player->controlChange(kVolume, 128);
  player->controlChange(128, 0);
  player->controlChange(-1, 0);
  const auto sound = playA4();
  EXPECT_GT(listening::rms(sound), 0.01);
  EXPECT_NEAR(pitchOf(sound), kA4Hz, kA4Hz * 0.03);
}

TEST_F(MidiMessages, ABendSentWhileAnInstrumentLoadsIsKept) {
  player->setInstrument(kViolin);  // its samples are still being read when the bend and note come
  player->pitchBend(kBendUp);
  EXPECT_NEAR(pitchOf(playA4()), kTwoSemitonesUp, kTwoSemitonesUp * 0.03);
}

}  // namespace

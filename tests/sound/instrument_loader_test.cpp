// Choosing an instrument never makes the caller wait for its samples, and a note played before
// they are read sounds with the new instrument as soon as they are, in the order played.
#include "command_line.h"
#include "preemptions.h"
#include "sound/fluid_player.h"
#include "sound/listening.h"
#include "sound/played_notes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kMiddleC = 60;
constexpr auto kLongestWait = 2ms;
// The machine is shared: a wait past the limit may be the scheduler's, not the player's.
constexpr int kWaitsPastTheLimitAllowed = 2;

class Loading : public ::testing::Test {
protected:
  static std::unique_ptr<FluidPlayer> loadedPlayer() {
    auto player = std::make_unique<FluidPlayer>(AudioOutput::None);
    EXPECT_TRUE(player->waitUntilReady(30s)) << "the General MIDI SoundFont did not load";
    return player;
  }
  static std::vector<float> render(FluidPlayer& player, double seconds) {
    std::vector<float> left(static_cast<std::size_t>(seconds * kRate)), right(left.size());
    player.render(left, right);
    return left;
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
};

TEST_F(Loading, ChoosingEveryInstrumentAndPlayingAtOnceNeverWaitsForSamples) {
  auto player = loadedPlayer();
  std::vector<Clock::duration> waits;
  int preempted = 0;
  for (std::int64_t program = 2; program <= 129; ++program) {
    const long before = preemptions();
    const auto start = Clock::now();
    player->setInstrument(program > 128 ? 1 : program);
    player->playNote(kMiddleC, 100);
    const auto took = Clock::now() - start;
    if (preemptions() == before) {
      waits.push_back(took);
    } else {
      ++preempted;
    }
    player->playNote(kMiddleC, 0);
  }
  ASSERT_LT(preempted, 64) << "too busy a machine to measure";
  const auto longer = std::ranges::count_if(waits, [](Clock::duration wait) { return wait > kLongestWait; });
  EXPECT_LE(longer, kWaitsPastTheLimitAllowed) << "instrument changes waited for their samples";
  const auto total = std::accumulate(waits.begin(), waits.end(), Clock::duration{});
  EXPECT_LT(total, 20ms) << "read on the caller's thread, the samples of 128 instruments take hundreds of ms";
  // Everything asked for reached the synthesiser: the last note sounds.
  player->playNote(kMiddleC, 100);
  EXPECT_GT(listening::rms(render(*player, 0.3)), 0.01);
}

TEST_F(Loading, ANotePlayedBeforeItsSamplesAreReadSoundsWithTheNewInstrument) {
  auto hurried = loadedPlayer();
  hurried->setInstrument(kViolin);
  hurried->playNote(kMiddleC, 100);  // the violin's samples are still being read
  const auto early = render(*hurried, 0.5);

  auto patient = loadedPlayer();
  patient->setInstrument(kViolin);
  render(*patient, 0.0);  // the samples are read
  patient->playNote(kMiddleC, 100);
  const auto violin = render(*patient, 0.5);

  ASSERT_GT(listening::rms(early), 0.01) << "the note was dropped";
  double dot = 0;
  for (std::size_t i = 0; i < early.size(); ++i) {
    dot += double(early[i]) * violin[i];
  }
  EXPECT_GT(dot / (listening::rms(early) * listening::rms(violin) * double(early.size())), 0.95)
      << "the note did not sound as the violin does, from its start";
}

TEST_F(Loading, NotesKeepTheirOrderBehindALoad) {
  auto player = loadedPlayer();
  // Each note-off arrives while its note-on still waits for samples: played in the wrong order, the
  // violin would hold its note for ever.
  player->setInstrument(kViolin);
  player->playNote(kMiddleC, 100);
  player->playNote(kMiddleC, 0);
  player->setInstrument(1);
  player->playNote(64, 100);
  player->playNote(64, 0);
  const auto sound = render(*player, 3.0);
  const std::span<const float> heard(sound);
  EXPECT_GT(listening::rms(heard.first(kRate / 5)), 1e-3) << "the notes were dropped";
  EXPECT_LT(listening::rms(heard.last(kRate / 5)), 1e-4) << "a note is stuck";
}

}  // namespace

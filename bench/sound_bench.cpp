// FluidSynth with the default SoundFont, rendered offline: what one audio period costs with many
// voices sounding, how soon a note-on is heard, and what the user-interface thread pays for a
// note-on and for an instrument change.
#include "sound/fluid_player.h"
#include "timing.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using timing::Clock;

constexpr int kRate = FluidPlayer::kSampleRate;
constexpr int kBlock = 64;  // FluidSynth's own block: events start at its boundaries
constexpr float kSilence = 1e-6f;

struct Sustained {
  int voices;
  std::int64_t program;  // General MIDI, 1-based
};
// Organs hold their notes for as long as the key is down, so the count stays put while it is
// measured. The church organ plays one mono sample a note; the drawbar organ two.
constexpr std::array kVoiceCounts = {
    Sustained{1, 20},    // Church Organ
    Sustained{32, 17},   // Drawbar Organ
    Sustained{256, 17},  // every voice FluidSynth is allowed
};

std::unique_ptr<FluidPlayer> loadedPlayer(benchmark::State& state) {
  auto player = std::make_unique<FluidPlayer>(AudioOutput::None);
  if (!player->waitUntilReady(30s)) {
    state.SkipWithError("the default SoundFont did not load");
  }
  return player;
}

// One audio period at the given number of sounding voices, as a share of the period's real time:
// above 1 the output cannot keep up. One core: FluidSynth renders on the calling thread.
void RenderPeriod(benchmark::State& state) {
  const Sustained& row = kVoiceCounts[static_cast<std::size_t>(state.range(0))];
  const auto frames = static_cast<std::size_t>(state.range(1));
  auto player = loadedPlayer(state);
  std::vector<float> left(frames), right(frames);
  player->setInstrument(row.program);
  for (int note = 0; note <= 127 && player->activeVoices() < row.voices; ++note) {
    player->playNote(note, 100);
    player->render(std::span(left).first(kBlock), std::span(right).first(kBlock));
  }
  for (auto _ : state) {
    player->render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["voices"] = player->activeVoices();
  state.counters["share_of_period"] = benchmark::Counter(
      double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RenderPeriod)
    ->ArgNames({"voices_row", "frames"})
    ->ArgsProduct({{0, 1, 2}, {128, 256}})
    ->Unit(benchmark::kMicrosecond);

// A note-on into a silent synthesiser, then one block: the first sample that is not silence must
// lie within it. Timed: the note-on and that block.
void FirstSoundFrame(benchmark::State& state) {
  auto player = loadedPlayer(state);
  std::vector<float> left(kRate), right(kRate);
  int latest = 0;
  for (auto _ : state) {
    player->playNote(69, 100);
    player->render(std::span(left).first(kBlock), std::span(right).first(kBlock));
    state.PauseTiming();
    const auto first = std::ranges::find_if(left.begin(), left.begin() + kBlock, [](float s) { return std::abs(s) > kSilence; });
    const auto frame = static_cast<int>(first - left.begin());
    if (frame == kBlock) {
      state.SkipWithError("nothing was heard in the first block");
      break;
    }
    latest = std::max(latest, frame);
    player->playNote(69, 0);
    player->render(left, right);  // a second for the note and its reverb to die away
    state.ResumeTiming();
  }
  state.counters["latest_first_frame"] = latest;
}
BENCHMARK(FirstSoundFrame)->Iterations(50)->Unit(benchmark::kMicrosecond);

// What the user-interface thread pays for a note-on and its note-off.
void NoteOnAndOff(benchmark::State& state) {
  auto player = loadedPlayer(state);
  std::vector<float> left(kBlock), right(kBlock);
  std::int64_t note = 48;
  for (auto _ : state) {
    const auto start = Clock::now();
    player->playNote(note, 100);
    player->playNote(note, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    note = note == 84 ? 48 : note + 1;
    player->render(left, right);  // keeps FluidSynth's event queue from filling up
  }
}
BENCHMARK(NoteOnAndOff)->UseManualTime();

// An instrument chosen and a note played at once, as a click on the list and then a pad does: what
// the calling (user-interface) thread waits for, while the instrument's samples are read on the
// player's own thread; and how long until they are read and the note has reached the synthesiser.
// Every iteration picks the next of the 128 instruments.
void InstrumentChange(benchmark::State& state) {
  auto player = loadedPlayer(state);
  std::vector<float> left(kBlock), right(kBlock);
  std::int64_t program = 1;
  double longest = 0;
  double longestUntilSounding = 0;
  for (auto _ : state) {
    program = program % 128 + 1;
    const auto start = Clock::now();
    player->setInstrument(program);
    player->playNote(60, 100);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    longest = std::max(longest, took);
    state.PauseTiming();
    player->render(left, right);  // returns once the samples are read and the note is in the synthesiser
    longestUntilSounding = std::max(longestUntilSounding, std::chrono::duration<double>(Clock::now() - start).count());
    player->playNote(60, 0);
    state.ResumeTiming();
  }
  state.counters["longest_ms"] = longest * 1e3;
  state.counters["longest_until_sounding_ms"] = longestUntilSounding * 1e3;
}
BENCHMARK(InstrumentChange)->UseManualTime()->Iterations(256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  int qtArgc = 1;
  QCoreApplication application(qtArgc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

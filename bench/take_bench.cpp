// The take: what capturing one event costs the user-interface thread (it must allocate nothing),
// what saving an hour of playing costs, and how fast a take renders to audio.
#include "sound/fluid_player.h"
#include "take/allocation_count.h"
#include "take/midi_file.h"
#include "take/take.h"
#include "take/take_render.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

namespace {

// A note-on or note-off into the take, with the monotonic clock read for it. Millions of them:
// the take soon fills and lets go of its oldest event for each new one, as after hours of playing.
void CaptureOneEvent(benchmark::State& state) {
  Take take;
  std::int64_t i = 0;
  const std::uint64_t before = allocationsSoFar();
  for (auto _ : state) {
    take.playNote(48 + i % 24, i % 2 == 0 ? 100 : 0);
    ++i;
  }
  state.counters["allocations"] = double(allocationsSoFar() - before);
  state.counters["dropped"] = double(take.dropped());
}
BENCHMARK(CaptureOneEvent);

// A hand-set clock, so that a synthetic take spans the time it says.
std::chrono::microseconds syntheticNow{0};
std::chrono::microseconds syntheticClock() { return syntheticNow; }

// notes notes, evenly over the given time, each sounding half of its step.
TakeRecording syntheticTake(int notes, std::chrono::microseconds length) {
  Take take(syntheticClock);
  const auto step = length / notes;
  for (int i = 0; i < notes; ++i) {
    syntheticNow = i * step;
    take.playNote(36 + i % 60, 1 + i % 127);
    syntheticNow += step / 2;
    take.playNote(36 + i % 60, 0);
  }
  syntheticNow = length;
  return take.recording();
}

// An hour-long take of 100,000 events written as a MIDI file, on the calling thread.
void SaveHundredThousandEvents(benchmark::State& state) {
  const TakeRecording take = syntheticTake(50'000, std::chrono::hours(1));
  QTemporaryDir folder;
  const QString path = folder.filePath("hour.mid");
  for (auto _ : state) {
    if (writeMidiFile(path, take).status != SaveStatus::Saved) {
      state.SkipWithError("the take was not saved");
    }
  }
  state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(SaveHundredThousandEvents)->Unit(benchmark::kMillisecond);

// Twenty seconds of four notes a second rendered to FLAC: how many times faster than real time.
void RenderTwentySeconds(benchmark::State& state) {
  constexpr double kSeconds = 20;
  const TakeRecording take = syntheticTake(80, std::chrono::seconds(20));
  QTemporaryDir folder;
  for (auto _ : state) {
    if (renderTake(folder.filePath("take.flac"), take, TakeFormat::Flac, {}, defaultSoundFont()).status !=
        SaveStatus::Saved) {
      state.SkipWithError("the take was not rendered");
    }
  }
  state.counters["times_real_time"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(RenderTwentySeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

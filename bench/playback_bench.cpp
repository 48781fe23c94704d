// Playing a MIDI file back on the live synthesiser (the GM SoundFont, rendered in real time on a
// thread of its own as an output would): how late each of the file's notes reaches the
// synthesiser after its time in the piece, with some 64 voices sounding, and the longest the
// user-interface thread waits for the playback in a minute of a dense file (each turn of its
// event loop, and stop and open); and how long a note played on the window meanwhile waits until
// the period that sounds it begins to render.
#include "playback/headless.h"
#include "playback/playback.h"
#include "playback/song_bytes.h"
#include "sound/fluid_player.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A chord about every 100 ms, but off the millisecond grid: on a grid, a clock that looks only
// every few milliseconds would be late by the same amount at every chord, which does not show as
// lateness against the first.
constexpr std::chrono::microseconds kChordEvery{100'700};

// Eight channels, a new eight-note chord every kChordEvery, each note held 800 ms: some 64 voices.
Song denseSong(std::chrono::seconds length) {
  Song song;
  constexpr int kChannels = 8;
  constexpr auto kEvery = kChordEvery;
  constexpr auto kHeld = 800ms;
  std::vector<SongEvent> offs;
  for (auto at = std::chrono::microseconds(0); at < length; at += kEvery) {
    for (int channel = 0; channel < kChannels; ++channel) {
      const auto note = std::uint8_t(48 + (channel * 5 + at / kEvery) % 36);
      song.events.push_back({at, std::uint8_t(0x90 | channel), note, 90});
      offs.push_back({at + kHeld, std::uint8_t(0x80 | channel), note, 0});
    }
  }
  song.events.insert(song.events.end(), offs.begin(), offs.end());
  std::ranges::stable_sort(song.events, {}, &SongEvent::time);
  song.length = song.events.back().time;
  return song;
}

struct Lateness : SongListener {
  void heard(const HeardMessage& message) override {
    if (kindOf(message.status) == kStatusNoteOn && message.second > 0) {
      at.push_back(message.at);
    }
  }
  std::vector<timing::Clock::time_point> at;
};

// What the output's thread saw at each period: when it began rendering, and how many note-ons the
// synthesiser had been given by then (the file's and the window's).
struct Period {
  timing::Clock::time_point at;
  std::uint32_t notes;
};

// A note played on the window while the file plays, high above the file's notes.
struct LiveNote {
  timing::Clock::time_point at;
  std::uint32_t notesBefore;
};
constexpr int kLiveKey = 108;
// Half-way between two of the file's chords, so that the first note-on the synthesiser is given
// after it is the window's own; every other gap.
constexpr auto kLiveAfterChord = kChordEvery / 2;
constexpr auto kLiveEvery = 2 * kChordEvery;

// From each live note to the start of the first period rendered after the synthesiser had it.
std::vector<double> waitsUntilRendered(const std::vector<LiveNote>& live, const std::vector<Period>& periods) {
  std::vector<double> waits;
  for (const LiveNote& note : live) {
    const auto rendered = std::ranges::find_if(
        periods, [&note](const Period& period) { return period.at >= note.at && period.notes > note.notesBefore; });
    if (rendered != periods.end()) {
      waits.push_back(timing::microseconds(rendered->at - note.at));
    }
  }
  return waits;
}

void PlayingADenseFile(benchmark::State& state) {
  const auto length = std::chrono::seconds(state.range(0));
  FluidPlayer fluid(AudioOutput::None);
  if (!fluid.waitUntilReady(30s)) {
    state.SkipWithError("the General MIDI SoundFont did not load");
    return;
  }
  // The output's part: a period of 256 frames, rendered in real time.
  std::atomic<bool> rendering = true;
  std::vector<Period> periods;
  periods.reserve(std::size_t(state.range(0) + 10) * FluidPlayer::kSampleRate / 256 * 2);
  std::thread output([&] {
    std::vector<float> left(256), right(256);
    auto next = timing::Clock::now();
    while (rendering) {
      if (periods.size() < periods.capacity()) {
        periods.push_back({timing::Clock::now(), fluid.engine()->notes.value()});
      }
      fluid.render(left, right);
      next += std::chrono::microseconds(256 * 1'000'000 / FluidPlayer::kSampleRate);
      std::this_thread::sleep_until(next);
    }
  });
  UnseenPads pads;
  UnreadFailures report;
  QTemporaryDir folder;
  const Song song = denseSong(length);
  QFile file(folder.filePath("dense.mid"));
  file.open(QIODevice::WriteOnly);
  file.write(songMidiBytes(song));
  file.close();

  std::vector<LiveNote> live;
  for (auto _ : state) {
    Playback playback(fluid.engine(), pads, report, [](const QString&) {});
    Lateness heard;
    playback.addListener(heard);
    std::vector<double> turns;
    auto started = timing::Clock::now();
    playback.open(file.fileName());
    const double openTook = timing::microseconds(timing::Clock::now() - started);
    int mostVoices = 0;
    // The file is read off the window's thread: the turns until it plays are the window's too.
    do {
      const auto before = timing::Clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      turns.push_back(timing::microseconds(timing::Clock::now() - before));
    } while (playback.state() != SongState::Playing);
    std::optional<timing::Clock::time_point> nextLive;
    while (playback.state() == SongState::Playing) {
      const auto before = timing::Clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      turns.push_back(timing::microseconds(timing::Clock::now() - before));
      mostVoices = std::max(mostVoices, fluid.activeVoices());
      if (!nextLive && !heard.at.empty()) {
        nextLive = heard.at.front() + kLiveEvery + kLiveAfterChord;
      }
      if (nextLive && timing::Clock::now() >= *nextLive) {
        fluid.playNote(kLiveKey, 0);
        live.push_back({timing::Clock::now(), fluid.engine()->notes.value()});
        fluid.playNote(kLiveKey, 100);
        *nextLive += kLiveEvery;
      }
      std::this_thread::sleep_for(1ms);
    }
    fluid.playNote(kLiveKey, 0);
    state.SetIterationTime(std::chrono::duration<double>(length).count());
    const std::vector<timing::Clock::time_point> played = heard.at;
    // Stopping in the middle of the piece, 64 notes held.
    playback.open(file.fileName());
    const auto until = timing::Clock::now() + 2s;
    while (timing::Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(1ms);
    }
    started = timing::Clock::now();
    playback.stop();
    const double stopTook = timing::microseconds(timing::Clock::now() - started);

    // Each note-on against its time in the piece, from the earliest any note came: the piece's
    // start as the synthesiser saw it.
    std::vector<double> offsets;
    std::size_t next = 0;
    for (const SongEvent& event : song.events) {
      if (kindOf(event.status) != kStatusNoteOn || next >= played.size()) {
        continue;
      }
      offsets.push_back(timing::microseconds(played[next++] - played.front()) -
                        std::chrono::duration<double, std::micro>(event.time).count());
    }
    std::vector<double> late;
    const double earliest = offsets.empty() ? 0 : *std::ranges::min_element(offsets);
    for (const double offset : offsets) {
      late.push_back(offset - earliest);
    }
    timing::reportSpread(state, late, "note_late_", "us");
    // The rare late wake-up of a busy machine, apart from the clock's own step.
    std::ranges::sort(late);
    if (!late.empty()) {
      state.counters["note_late_p99_us"] = late[late.size() * 99 / 100];
      state.counters["notes_over_1ms_late"] = double(std::ranges::count_if(late, [](double us) { return us > 1000; }));
    }
    timing::reportSpread(state, turns, "ui_turn_", "us");
    state.counters["open_us"] = openTook;
    state.counters["stop_us"] = stopTook;
    state.counters["most_voices"] = mostVoices;
    state.counters["notes_heard"] = double(played.size());
  }
  rendering = false;
  output.join();
  // The output's own buffer adds its period (5.3 ms here) before the note is heard.
  const std::vector<double> waits = waitsUntilRendered(live, periods);
  timing::reportSpread(state, waits, "live_to_render_", "us");
  state.counters["live_notes"] = double(waits.size());
}
BENCHMARK(PlayingADenseFile)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// From a click to the sound, on real sound servers of the benchmark's own (started as the tests
// start theirs): a private PulseAudio playing into a null sink, and a private PipeWire with ZUMORI's
// own output. The real player plays middle C and an ear on the sink's monitor tells when the sink
// played it, in the two states a player meets: after silence, when the output rests and a note
// wakes it ("rested"), and while an earlier note still rings, when the output runs ("ringing").
// Also the processor the player uses while it sounds, the sink's gaps (underruns) over a minute
// of 256 voices, and how often the machine itself wakes a real-time thread late.
#include "monitor_ear.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/sound_servers.h"
#include "timing.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

using timing::Clock;

constexpr std::int64_t kMiddleC = 60;
constexpr std::int64_t kLoudest = 127;
// Rings under the clicks, quietly, so that a click's note stands out of it at once.
constexpr std::int64_t kRingingNote = 48;
constexpr std::int64_t kRingingVelocity = 20;
constexpr std::int64_t kDrawbarOrgan = 17;
constexpr int kAllVoices = 256;
// How far a note rises above what sounded just before its click when it is heard: a thousandth of
// full scale, which the piano's attack passes within a tenth of a millisecond of its first sample.
constexpr float kRise = 0.001f;
// Below one step of 16-bit sound.
constexpr float kQuiet = 1.0f / 32768;
constexpr auto kHeardWithin = 200ms;
constexpr auto kHeld = 100ms;
// From a note struck to the click, which it still rings under.
constexpr auto kRingsFor = 200ms;
// From the last note's end to a rested click: the tail dies away and the output rests.
constexpr auto kSilenceBeforeRest = 1200ms;
constexpr auto kRestedFor = 400ms;
// The ear places a sound within about a millisecond: the click's own note must not count as sound
// before it.
constexpr auto kEarsPrecision = 10ms;
// A click comes at any moment of the output's period.
constexpr int kLongestPhaseUs = 6000;
constexpr int kClicks = 30;
constexpr auto kPlayedFor = 60s;
constexpr int kGapFrames = 32;  // half of PipeWire's smallest quantum

enum class Server { PulseAudio, PipeWire };
enum class State { Rested, Ringing };

std::chrono::nanoseconds threadTime(clockid_t clock) {
  timespec used{};
  clock_gettime(clock, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The player on one server, every other output made to fail, and the ear on the server's sink.
class OnServer {
public:
  OnServer(Server server, MonitorEar::Pieces pieces) {
    QFile config(dir_.filePath("asound.conf"));
    if (config.open(QIODevice::WriteOnly)) {
      config.write("pcm.!default { type hw card 99 }\n");
    }
    environment_.set("ALSA_CONFIG_PATH", config.fileName().toStdString());
    environment_.set("JACK_DEFAULT_SERVER", "zumori-bench-no-server");
    std::string address;
    std::string monitor;
    if (server == Server::PulseAudio) {
      pulse_ = std::make_unique<PulseServer>();
      if (!pulse_->start()) {
        return;
      }
      address = pulse_->pulseAddress();
      monitor = "null.monitor";
      environment_.set("PIPEWIRE_REMOTE", dir_.filePath("no-pipewire").toStdString());
    } else {
      pipewire_ = std::make_unique<PipeWireServer>();
      if (!pipewire_->start()) {
        return;
      }
      address = pipewire_->pulseAddress();
      monitor = "zumori-null.monitor";
      environment_.set("PIPEWIRE_REMOTE", pipewire_->socket());
    }
    environment_.set("PULSE_SERVER", address);
    ear_ = std::make_unique<MonitorEar>(address, monitor, pieces);
    player_ = std::make_unique<FluidPlayer>(AudioOutput::Device);
    if (!player_->waitUntilReady(30s)) {
      return;
    }
    for (int waited = 0; waited < 5000 && player_->outputDescription() == "none"; waited += 50) {
      QTest::qWait(50);
    }
    const char* driver = server == Server::PulseAudio ? "pulseaudio" : "pipewire";
    ready_ = ear_->isOpen() && player_->outputDescription().startsWith(QString::fromLatin1(driver));
  }

  // Why it cannot be measured, or nothing.
  std::string problem() const {
    if (ready_) {
      return {};
    }
    return player_ ? "the output did not open: " + player_->outputDescription().toStdString()
                   : "the server did not start";
  }
  FluidPlayer& player() { return *player_; }
  // Which output, and the buffer asked for, as the benchmark's label: without commas, which would
  // split its column of a CSV report.
  std::string label() const { return player_->outputDescription().replace(QLatin1Char(','), QLatin1Char(';')).toStdString(); }
  MonitorEar& ear() { return *ear_; }

private:
  QTemporaryDir dir_;
  ScopedEnvironment environment_;
  std::unique_ptr<PulseServer> pulse_;
  std::unique_ptr<PipeWireServer> pipewire_;
  std::unique_ptr<MonitorEar> ear_;
  std::unique_ptr<FluidPlayer> player_;
  bool ready_ = false;
};

// The player's processor time: the process's, less the ear's and this thread's.
class PlayerProcessor {
public:
  explicit PlayerProcessor(MonitorEar& ear) : ear_(ear), start_(Clock::now()), used_(used()) {}
  // Since it was made, as a share of one core.
  double percent() {
    return 100.0 * std::chrono::duration<double>(used() - used_).count() /
           std::chrono::duration<double>(Clock::now() - start_).count();
  }

private:
  std::chrono::nanoseconds used() const {
    return threadTime(CLOCK_PROCESS_CPUTIME_ID) - threadTime(CLOCK_THREAD_CPUTIME_ID) - ear_.processorTime();
  }
  MonitorEar& ear_;
  Clock::time_point start_;
  std::chrono::nanoseconds used_;
};

void ClickToSound(benchmark::State& state, Server server, State rested) {
  OnServer on(server, MonitorEar::Pieces::Small);
  if (const auto problem = on.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  std::mt19937 engine(1);
  std::uniform_int_distribution<int> phase(0, kLongestPhaseUs);
  std::vector<double> heard;
  timing::Spread spread(state);
  int notRested = 0;
  int notHeard = 0;
  std::unique_ptr<PlayerProcessor> processor;
  for (auto _ : state) {
    if (rested == State::Rested) {
      std::this_thread::sleep_for(kSilenceBeforeRest);
    } else {
      on.player().playNote(kRingingNote, kRingingVelocity);
      std::this_thread::sleep_for(kRingsFor);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(phase(engine)));
    if (!processor && rested == State::Ringing) {
      processor = std::make_unique<PlayerProcessor>(on.ear());
    }
    const auto click = Clock::now();
    on.player().playNote(kMiddleC, kLoudest);
    std::this_thread::sleep_for(kHeld);
    on.player().playNote(kMiddleC, 0);
    on.player().playNote(kRingingNote, 0);
    const auto sounded = on.ear().onsetAfter(click, kRise, kHeardWithin);
    if (!sounded) {
      // Lost while the output moved to a larger buffer, say: counted, and timed as the longest wait.
      ++notHeard;
      spread.add(kHeardWithin);
      continue;
    }
    if (rested == State::Rested && !on.ear().silentBefore(click - kEarsPrecision, kRestedFor, kQuiet)) {
      ++notRested;
    }
    spread.add(*sounded - click);
  }
  if (processor) {
    state.counters["sounding_processor_percent"] = processor->percent();
  }
  // At the end: the output may have moved to a larger buffer meanwhile.
  state.SetLabel(on.label());
  state.counters["clicks_after_no_silence"] = notRested;
  state.counters["clicks_not_heard"] = notHeard;
}

// A minute of the drawbar organ at every voice FluidSynth has: the sink's gaps are the periods
// that came too late.
void Underruns(benchmark::State& state, Server server) {
  // Only gaps are looked for: large pieces, so that the ear adds as little as it can to the server's work.
  OnServer on(server, MonitorEar::Pieces::Large);
  if (const auto problem = on.problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  on.player().setInstrument(kDrawbarOrgan);
  for (auto _ : state) {
    for (std::int64_t note = 0; note <= 127 && on.player().activeVoices() < kAllVoices; ++note) {
      on.player().playNote(note, kLoudest);
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(100ms);
    const auto from = Clock::now();
    PlayerProcessor processor(on.ear());
    state.counters["voices"] = on.player().activeVoices();
    std::this_thread::sleep_for(kPlayedFor);
    const auto to = Clock::now();
    state.counters["processor_percent"] = processor.percent();
    state.counters["underruns"] = on.ear().gapsBetween(from, to, kGapFrames, kQuiet);
    state.counters["voices_at_end"] = on.player().activeVoices();
    for (std::int64_t note = 0; note <= 127; ++note) {
      on.player().playNote(note, 0);
    }
    state.SetIterationTime(std::chrono::duration<double>(to - from).count());
  }
  state.SetLabel(on.label());
}

// The floor under every output's gaps: how often this machine wakes a real-time thread late, the
// way a sound server's thread or ZUMORI's is woken. A buffer shorter than the lateness is heard to
// run dry whatever the software does; on a virtual machine the host's other guests add theirs.
void LateWakeups(benchmark::State& state) {
  const sched_param realTime{.sched_priority = 10};
  state.counters["realtime_priority"] = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0 ? 1 : 0;
  constexpr std::array<std::chrono::milliseconds, 3> kLateness = {2ms, 4ms, 8ms};
  for (auto _ : state) {
    std::array<int, kLateness.size()> over{};
    Clock::duration worst{};
    const auto from = Clock::now();
    for (auto last = from; last - from < kPlayedFor;) {
      std::this_thread::sleep_for(1ms);
      const auto now = Clock::now();
      const auto late = now - last - 1ms;
      for (std::size_t i = 0; i < kLateness.size(); ++i) {
        over[i] += late > kLateness[i] ? 1 : 0;
      }
      worst = std::max(worst, late);
      last = now;
    }
    for (std::size_t i = 0; i < kLateness.size(); ++i) {
      state.counters["late_over_" + std::to_string(kLateness[i].count()) + "ms"] = over[i];
    }
    state.counters["worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - from).count());
  }
  const sched_param ordinary{.sched_priority = 0};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
}

bool installed(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  QCoreApplication application(argc, argv);
  struct Row {
    Server server;
    const char* name;
    const char* program;
  };
  for (const Row& row : {Row{Server::PulseAudio, "PulseAudio", PulseServer::kProgram},
                         Row{Server::PipeWire, "PipeWire", PipeWireServer::kProgram}}) {
    if (!installed(row.program)) {
      std::fprintf(stderr, "No %s installed: its figures are left out.\n", row.program);
      continue;
    }
    const std::string name = row.name;
    benchmark::RegisterBenchmark(("ClickToSound/" + name + "/rested").c_str(), ClickToSound, row.server, State::Rested)
        ->UseManualTime()
        ->Iterations(kClicks)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ClickToSound/" + name + "/ringing").c_str(), ClickToSound, row.server,
                                 State::Ringing)
        ->UseManualTime()
        ->Iterations(kClicks)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Underruns/" + name).c_str(), Underruns, row.server)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark("LateWakeups", LateWakeups)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

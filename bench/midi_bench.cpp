// MIDI in and out: the cost of decoding a message, and on a JACK server of the benchmark's own
// (its dummy back end, 128 frames at 48 kHz) the time from MIDI out's playNote to the event
// leaving ZUMORI (RtMidi's send returned) and to another JACK client seeing it, and from another
// client's event to the instrument's handler on the user-interface thread.
#include "jack_midi_client.h"
#include "jack_server.h"
#include "midi/midi_decoder.h"
#include "midi/midi_out.h"
#include "midi/midi_ports.h"
#include "timing.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using timing::Clock;
using timing::Spread;

// A keyboard's usual traffic: notes with running status, the sustain pedal, pitch bend.
void DecodeMessage(benchmark::State& state) {
  const std::vector<std::uint8_t> stream{0x90, 60, 100, 62, 90, 60, 0,    62,  0,    0xB0, 64, 127,
                                         0xE0, 0,  64,  0x90, 64, 80, 64, 0,  0xB0, 64,  0};
  constexpr int kMessages = 8;
  MidiDecoder decoder;
  for (auto _ : state) {
    for (const auto byte : stream) {
      benchmark::DoNotOptimize(decoder.feed(byte));
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["ns_per_message"] =
      benchmark::Counter(kMessages * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DecodeMessage);

// ZUMORI's ports on a JACK server of the benchmark's own, and a client listening to its output and
// playing into its input.
struct OnJack {
  JackServer server;
  std::unique_ptr<JackMidiClient> client;
  std::unique_ptr<MidiPorts> ports;
  std::unique_ptr<MidiOut> out;
};
OnJack* jack = nullptr;

class TimedHandler : public MidiHandler {
public:
  void midiNoteOn(int, int) override { reached(); }
  void midiNoteOff(int) override { reached(); }
  void midiProgramChange(int) override {}
  void midiControlChange(int, int) override {}
  void midiPitchBend(int) override {}
  void midiAllNotesOff() override {}
  void midiSourceGone() override {}

  QEventLoop* waiting = nullptr;
  Clock::time_point at;

private:
  void reached() {
    at = Clock::now();
    if (waiting) {
      waiting->quit();
    }
  }
};
TimedHandler handler;

// Spaced out, as a player's notes are, so that no send waits for room in a full buffer.
constexpr auto kBetweenNotes = 300us;
constexpr auto kLongestWait = 200ms;
constexpr int kNotes = 2000;
constexpr int kCycleMicroseconds = JackServer::kPeriodFrames * 1'000'000 / JackServer::kSampleRate;

std::int64_t noteOf(std::int64_t i) { return 60 + i / 2 % 12; }
std::int64_t velocityOf(std::int64_t i) { return i % 2 == 0 ? 100 : 0; }

void PlayNoteToSent(benchmark::State& state) {
  Spread spread(state);
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    jack->out->playNote(noteOf(i), velocityOf(i));
    spread.add(Clock::now() - start);
    ++i;
    std::this_thread::sleep_for(kBetweenNotes);
  }
}

void PlayNoteToSeenByAnotherClient(benchmark::State& state) {
  Spread spread(state);
  std::int64_t i = 0;
  // A note comes at any moment of the server's cycle; without this, each would come just after the
  // cycle that carried the one before, and wait almost a whole period.
  std::mt19937 engine(1);
  std::uniform_int_distribution<int> phase(0, kCycleMicroseconds);
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(phase(engine)));
    const auto before = jack->client->received().size();
    const auto start = Clock::now();
    jack->out->playNote(noteOf(i), velocityOf(i));
    if (!jack->client->waitForReceived(before + 1, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait))) {
      state.SkipWithError("an event did not arrive");
      break;
    }
    spread.add(jack->client->received().back().seen - start);
    ++i;
  }
}

// From the cycle in which another client sent a note to the handler's call, with the user-interface
// thread asleep in its event loop as it is between a player's notes.
void NoteInToHandler(benchmark::State& state) {
  Spread spread(state);
  std::int64_t i = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QTimer::singleShot(kLongestWait, &loop, &QEventLoop::quit);
    handler.waiting = &loop;
    handler.at = {};
    const auto sentBefore = jack->client->sendTimes().size();
    jack->client->send({velocityOf(i) ? std::uint8_t{0x90} : std::uint8_t{0x80}, static_cast<std::uint8_t>(noteOf(i)),
                        static_cast<std::uint8_t>(velocityOf(i))});
    loop.exec();
    handler.waiting = nullptr;
    const auto sent = jack->client->sendTimes();
    if (handler.at == Clock::time_point{} || sent.size() <= sentBefore) {
      state.SkipWithError("a note did not reach the handler");
      break;
    }
    spread.add(handler.at - sent.back());
    ++i;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  int qtArgc = 1;
  QCoreApplication application(qtArgc, argv);
  std::unique_ptr<OnJack> onJack;
  if (JackServer::installed()) {
    onJack = std::make_unique<OnJack>();
    // Every JACK client of the benchmark, ZUMORI's among them, finds this server and no other.
    setenv("JACK_DEFAULT_SERVER", onJack->server.name().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (onJack->server.start()) {
      onJack->client = std::make_unique<JackMidiClient>();
      onJack->ports = std::make_unique<MidiPorts>(handler);
      onJack->ports->open(MidiBackend::Jack);
      onJack->out = std::make_unique<MidiOut>(*onJack->ports);
      const auto input = onJack->ports->inputName(MidiBackend::Jack);
      const auto output = onJack->ports->outputName(MidiBackend::Jack);
      if (onJack->client->open() && onJack->client->connect(output, onJack->client->inputName()) &&
          onJack->client->connect(onJack->client->outputName(), input)) {
        jack = onJack.get();
      }
    }
  }
  if (jack) {
    benchmark::RegisterBenchmark("PlayNoteToSent", PlayNoteToSent)->UseManualTime()->Iterations(kNotes);
    benchmark::RegisterBenchmark("PlayNoteToSeenByAnotherClient", PlayNoteToSeenByAnotherClient)
        ->UseManualTime()
        ->Iterations(kNotes / 4);
    benchmark::RegisterBenchmark("NoteInToHandler", NoteInToHandler)->UseManualTime()->Iterations(kNotes / 4);
  } else {
    std::fprintf(stderr, "No JACK server could be started: the MIDI port figures are left out.\n");
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  jack = nullptr;
  return 0;
}

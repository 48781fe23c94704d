// From a press to the note player, inside the process: the real window, headless, with a recording
// note player. One trigger with its pad colours, one key event through the window to the note-on,
// the same followed by the frame that shows the pads, and a storm of keys.
#include "app/startup.h"
#include "core/recording_player.h"
#include "play/keyboard.h"
#include "play/pads.h"
#include "window/controls.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Running {
  std::unique_ptr<App> app;
  RecordingPlayer* player = nullptr;

  ZUMORI& window() { return app->mainWindow(); }
  QWidget& content() { return window().content(); }
};
Running* instrument = nullptr;

// The recording player keeps every call; the benchmarks make millions.
constexpr std::size_t kCallsKept = 1 << 16;
void forgetCalls(benchmark::State& state) {
  if (instrument->player->calls.size() >= kCallsKept) {
    state.PauseTiming();
    instrument->player->calls.clear();
    state.ResumeTiming();
  }
}

// One of each kind of pad: the middle octave's, an outer natural that stays lit, an outer sharp
// that flashes around its note.
constexpr std::array<std::string_view, 3> kPadKinds = {"Oval1", "Oval19", "miniOval111"};

// Every iteration's own time, for the median and the tail that a mean hides.
class Timings {
public:
  void add(Clock::duration took, benchmark::State& state) {
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    microseconds_.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  void report(benchmark::State& state) {
    if (microseconds_.empty()) {
      return;
    }
    std::ranges::sort(microseconds_);
    state.counters["median_us"] = microseconds_[microseconds_.size() / 2];
    state.counters["p99_us"] = microseconds_[microseconds_.size() * 99 / 100];
  }

private:
  std::vector<double> microseconds_;
};

void Trigger(benchmark::State& state) {
  const Pad& pad = padNamed(kPadKinds[static_cast<std::size_t>(state.range(0))]);
  state.SetLabel(std::string(pad.name));
  Timings timings;
  for (auto _ : state) {
    const auto start = Clock::now();
    instrument->app->instrument().padPressed(pad);
    timings.add(Clock::now() - start, state);
    forgetCalls(state);
  }
  timings.report(state);
}
BENCHMARK(Trigger)->DenseRange(0, kPadKinds.size() - 1)->UseManualTime();

// Notes that a widget has been painted.
class PaintWatch : public QObject {
public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* event) override {
    seen = seen || event->type() == QEvent::Paint;
    return false;
  }
};

// The trigger and then passes of the event loop until the lit pad has been painted: its colour on
// screen at the next frame. Two pads of the middle octave in turn, so each trigger changes colours.
void TriggerAndNextFrame(benchmark::State& state) {
  constexpr int kGiveUp = 1000;
  const std::array pads = {&padNamed("Oval1"), &padNamed("Oval2")};
  std::array<PaintWatch, 2> painted;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    control<QWidget>(instrument->content(), pads[i]->name).installEventFilter(&painted[i]);
  }
  std::size_t turn = 0;
  int passes = 0;
  for (auto _ : state) {
    turn = 1 - turn;
    painted[turn].seen = false;
    instrument->app->instrument().padPressed(*pads[turn]);
    for (int pass = 0; !painted[turn].seen; ++pass) {
      if (pass == kGiveUp) {
        state.SkipWithError("the pad was never painted");
        break;
      }
      QCoreApplication::processEvents();
      ++passes;
    }
    forgetCalls(state);
  }
  for (std::size_t i = 0; i < pads.size(); ++i) {
    control<QWidget>(instrument->content(), pads[i]->name).removeEventFilter(&painted[i]);
  }
  state.counters["loop_passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TriggerAndNextFrame);

// A key press handed to the window as the platform hands it over, timed up to the moment the
// note player is asked to start the note. The release and the repaint come after and are not timed.
void KeyToNoteOn(benchmark::State& state) {
  QWindow* window = instrument->window().windowHandle();
  Clock::time_point noteOn;
  Timings timings;
  instrument->player->onCall = [&noteOn](const PlayerCall& call) {
    if (call.kind == PlayerCall::Kind::Note && call.second > 0) {
      noteOn = Clock::now();
    }
  };
  for (auto _ : state) {
    noteOn = {};
    const auto pressed = Clock::now();
    QTest::sendKeyEvent(QTest::Press, window, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier);
    if (noteOn == Clock::time_point{}) {
      state.SkipWithError("the key started no note");
      break;
    }
    timings.add(noteOn - pressed, state);
    QTest::sendKeyEvent(QTest::Release, window, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier);
    forgetCalls(state);
  }
  instrument->player->onCall = nullptr;
  timings.report(state);
}
BENCHMARK(KeyToNoteOn)->UseManualTime();

// Counts the events Qt delivers while it drains its queue.
class EventCounter : public QObject {
public:
  int count = 0;
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    return false;
  }
};

// Ten thousand presses and releases sent to the window back to back, with no pass of the event loop
// between them, as when keys arrive faster than they are handled. Each must play at once: what is
// left queued afterwards is only Qt's own coalesced repaint, whatever the number of keys.
void KeyStorm(benchmark::State& state) {
  constexpr int kKeys = 10'000;
  QWindow* window = instrument->window().windowHandle();
  QCoreApplication::processEvents();
  EventCounter drained;
  std::size_t notes = 0;
  for (auto _ : state) {
    instrument->player->calls.clear();
    for (int i = 0; i < kKeys; ++i) {
      const KeyboardKey& key = kKeyboardKeys[static_cast<std::size_t>(i) % kKeyboardKeys.size()];
      const QString text = QString::fromUcs4(&key.code, 1);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
      QCoreApplication::sendEvent(window, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
      QCoreApplication::sendEvent(window, &release);
    }
    state.PauseTiming();
    notes = static_cast<std::size_t>(std::ranges::count_if(instrument->player->calls, [](const PlayerCall& call) {
      return call.kind == PlayerCall::Kind::Note && call.second > 0;
    }));
    drained.count = 0;
    qApp->installEventFilter(&drained);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&drained);
    state.ResumeTiming();
  }
  state.counters["notes_started"] = static_cast<double>(notes);
  state.counters["events_left_queued"] = drained.count;
  state.counters["per_key_us"] = benchmark::Counter(kKeys * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
  if (notes != kKeys) {
    state.SkipWithError("not every key started its note");
  }
}
BENCHMARK(KeyStorm)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Headless whatever the environment says: the figures are about our own code, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  int qtArgc = 1;
  Running real;
  Platform platform{.makeNotePlayer =
                        [&real] {
                          auto player = std::make_unique<RecordingPlayer>();
                          real.player = player.get();
                          return player;
                        },
                    .random = std::make_unique<StdRandomSource>(),
                    .dialogs = Dialogs::Hide};
  real.app = startUp(qtArgc, argv, std::move(platform));
  real.window().activateWindow();
  if (!QTest::qWaitForWindowActive(&real.window())) {
    return 1;
  }
  instrument = &real;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

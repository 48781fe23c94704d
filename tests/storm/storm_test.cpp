// A storm of random player actions on the real window, headless, each checked against the rules
// model: every call the note player receives, the pads at the moment of that call, and the state
// left behind. ZUMORI_STORM_SEED replays a storm, ZUMORI_STORM_ACTIONS sets its length.
#include "scratch_home.h"
#include "storm/rules_model.h"
#include "storm/storm_actions.h"
#include "take/take.h"

#include "window/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace storm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDefaultActions = 100'000;
constexpr std::uint64_t kWarmUpActions = 10'000;  // memory is measured from here on
// Beyond what the take keeps by design: each note and instrument change it hears fills one more of
// its ring's slots, whose pages become resident as they are first written.
constexpr long kAllowedGrowthKiB = 1024;
constexpr auto kShrinkBudget = std::chrono::seconds(120);
constexpr std::size_t kMostActionsShown = 200;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps freed memory in quarantine, so resident memory says nothing about leaks
// there; LeakSanitizer checks those at exit instead.
constexpr bool kMemoryIsMeaningful = false;
#else
constexpr bool kMemoryIsMeaningful = true;
#endif

std::optional<std::uint64_t> envNumber(const char* name) {
  if (const char* text = std::getenv(name); text != nullptr && *text != '\0') {
    return std::strtoull(text, nullptr, 10);
  }
  return std::nullopt;
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Each mapping's resident KiB, by its address range and name: what grew, when memory did.
std::map<std::string, long> residentByMapping() {
  std::map<std::string, long> resident;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  std::string mapping;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      resident[mapping] = std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line.front())) &&
               line.find(' ') != std::string::npos) {
      std::istringstream fields(line);
      std::string range, permissions, offset, device, inode, name;
      fields >> range >> permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, name);
      mapping = range + " " + (name.empty() ? "[anonymous]" : name);
    }
  }
  return resident;
}

// The mappings that grew by more than a quarter of a MiB, the most first.
std::string grownMappings(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
  std::vector<std::pair<long, std::string>> grown;
  for (const auto& [mapping, kib] : after) {
    const auto was = before.find(mapping);
    if (const long growth = kib - (was != before.end() ? was->second : 0); growth > 256) {
      grown.emplace_back(growth, mapping);
    }
  }
  std::ranges::sort(grown, std::greater<>());
  std::ostringstream out;
  for (const auto& [growth, mapping] : grown) {
    out << "  +" << growth << " KiB  " << mapping << "\n";
  }
  return out.str();
}

Rgb rgbOf(const QColor& colour) { return {colour.red(), colour.green(), colour.blue()}; }

std::string describe(const std::vector<Step>& steps) {
  std::ostringstream out;
  for (const Step& step : steps) {
    out << "    " << step.call << "  lit:";
    const PadColours rest = State::restingPads();
    for (int pad = 0; pad < kPadCount; ++pad) {
      if (step.pads[pad] != rest[pad]) {
        out << " " << padName(pad);
      }
    }
    out << "\n";
  }
  return steps.empty() ? "    (no calls)\n" : out.str();
}

// The window's shortcut for the instrument list: it opens the list and nothing else, and the storm
// closes the list again with Escape.
bool opensTheInstrumentList(const Action& action) {
  return action.qtKey == Qt::Key_I && action.modifiers == Qt::ControlModifier;
}

// The window's shortcut for a MIDI file: it opens a file dialog and nothing else, and the storm
// closes the dialog again and gives the window back the keyboard.
bool opensAFileDialog(const Action& action) {
  return action.qtKey == Qt::Key_O && action.modifiers == Qt::ControlModifier;
}

// In a home of its own: among its random keys, Ctrl+S saves takes and Ctrl+N shows the note names
// and remembers that, neither of which may reach the tests that run after it.
class Storm : public InstrumentInScratchHome {
protected:
  void SetUp() override {
    InstrumentInScratchHome::SetUp();
    watch();
  }

  // Looks at the freshly started instrument: its pads, and every call its player receives.
  void watch() {
    for (int pad = 0; pad < kPadCount; ++pad) {
      pads_[pad] = &control<Oval>(content(), padName(pad));
    }
    player().calls.clear();
    player().onCall = [this](const PlayerCall& call) {
      ++heardCalls_;
      steps_.push_back({call, padsNow()});
    };
    model_ = State{};
  }

  std::vector<Aim> aims() {
    std::vector<Aim> aims;
    for (QWidget* widget : content().findChildren<QWidget*>()) {
      if (widget->isVisible() && widget->parentWidget() != nullptr) {
        aims.push_back({QRect(widget->mapTo(&content(), QPoint()), widget->size()), qobject_cast<Oval*>(widget) != nullptr});
      }
    }
    return aims;
  }

  PadColours padsNow() const {
    PadColours colours;
    for (int pad = 0; pad < kPadCount; ++pad) {
      colours[pad] = rgbOf(pads_[pad]->fillColor());
    }
    return colours;
  }

  State observed() {
    State state;
    state.MyInstrument = LiveInstrument::state().MyInstrument;
    state.MyPitch = LiveInstrument::state().MyPitch;
    state.MyVelocity = LiveInstrument::state().MyVelocity;
    state.LastPitch = LiveInstrument::state().LastPitch;
    state.pitchSlider = control<QSlider>(content(), "PitchSlider").value();
    state.velocitySlider = control<QSlider>(content(), "VelocitySlider").value();
    state.pitchBar = control<QScrollBar>(content(), "PitchBar").value();
    state.velocityBar = control<QScrollBar>(content(), "VeclotityBar").value();
    state.popupIndex = control<QComboBox>(content(), "MusicPopupMenu").currentIndex();
    state.timerPeriod = control<QTimer>(content(), "Mytimer").interval();
    state.pads = padsNow();
    return state;
  }

  QWidget* comboPopup() { return control<QComboBox>(content(), "MusicPopupMenu").view()->window(); }

  // Closes whatever popup the action left open: the instrument popup by choosing item (or with
  // Escape when item is -1), any other popup with Escape.
  void closePopups(int item) {
    for (int guard = 0; guard < 3; ++guard) {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr) {
        return;
      }
      auto& combo = control<QComboBox>(content(), "MusicPopupMenu");
      if (popup == comboPopup() && item >= 0) {
        // As the pointer hovering over an item makes it current; Return then takes it.
        combo.view()->setCurrentIndex(combo.model()->index(item, 0));
        QTest::sendKeyEvent(QTest::Click, popup->windowHandle(), Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
      } else {
        QTest::sendKeyEvent(QTest::Click, popup->windowHandle(), Qt::Key_Escape, QStringLiteral("\x1b"), Qt::NoModifier);
      }
    }
  }

  void closeFileDialogs() {
    bool closed = false;
    for (auto* dialog : window().findChildren<QFileDialog*>()) {
      if (dialog->isVisible()) {
        dialog->close();
        closed = true;
      }
    }
    if (closed) {
      window().activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
  }

  // Runs one action on the instrument and on the model; says how they differ, if they do.
  std::optional<std::string> perform(const Action& action) {
    dice().script({action.dice.begin(), action.dice.end()});
    steps_.clear();
    player().calls.clear();
    bool popupOpened = false;
    switch (action.kind) {
      case Action::Kind::Click:
        clickAt(action.point);
        popupOpened = QApplication::activePopupWidget() == comboPopup();
        closePopups(action.item);
        break;
      case Action::Kind::Key:
        type(Qt::Key(action.qtKey), action.text, action.modifiers);
        popupOpened = QApplication::activePopupWidget() != nullptr;
        closePopups(-1);
        closeFileDialogs();
        break;
      case Action::Kind::Bar: moveScrollBar(action.pitchBar ? "PitchBar" : "VeclotityBar", action.value); break;
    }
    QCoreApplication::processEvents();
    const State seen = observed();

    std::vector<Rules> outcomes;
    const auto expect = [&](auto&& act) {
      Rules rules(model_);
      act(rules);
      outcomes.push_back(std::move(rules));
    };
    switch (action.kind) {
      case Action::Kind::Click:
        for (const Target& target : targetsAt(action.point.x(), action.point.y())) {
          if ((target.kind == Target::Kind::Popup) != popupOpened) {
            continue;
          }
          expect([&](Rules& rules) {
            switch (target.kind) {
              case Target::Kind::Pad: rules.pressPad(target.index); break;
              case Target::Kind::Key: rules.pressKey(target.index); break;
              case Target::Kind::Button: rules.randomHit(action.dice); break;
              case Target::Kind::Popup:
                if (action.item >= 0) {
                  rules.popupChose(action.item);
                }
                break;
              // How far a click moves a scroll bar is the toolkit's; what the move does is ours.
              case Target::Kind::PitchBar: rules.pitchBarShows(seen.pitchBar); break;
              case Target::Kind::VelocityBar: rules.velocityBarShows(seen.velocityBar); break;
              case Target::Kind::Nothing: break;
            }
          });
        }
        break;
      case Action::Kind::Key:
        if (opensAFileDialog(action)) {
          expect([](Rules&) {});
        } else if (opensTheInstrumentList(action)) {
          if (popupOpened) {
            expect([](Rules&) {});
          }
        } else if (!popupOpened) {
          const char32_t code = keyCodeOf(action.qtKey, action.text);
          expect([&](Rules& rules) { rules.keyDown(code); });
          expect([&](Rules& rules) {
            rules.allowSlidersBeyondRange();
            rules.keyDown(code);
          });
        }
        break;
      case Action::Kind::Bar:
        expect([&](Rules& rules) {
          action.pitchBar ? rules.pitchBarShows(action.value) : rules.velocityBarShows(action.value);
        });
        break;
    }

    for (const Rules& outcome : outcomes) {
      if (outcome.steps() == steps_ && outcome.state() == seen) {
        model_ = seen;
        return std::nullopt;
      }
    }
    std::ostringstream out;
    out << "after: " << action << "\n";
    if (outcomes.empty()) {
      out << "  the rules allow no outcome here (" << (popupOpened ? "a popup opened" : "no popup opened") << ")\n";
    } else {
      out << "  the rules expect the calls\n" << describe(outcomes.front().steps()) << "  and the state\n    "
          << outcomes.front().state() << "\n";
    }
    out << "  the instrument made the calls\n" << describe(steps_) << "  and shows\n    " << seen << "\n";
    return out.str();
  }

  // Starts a fresh instrument and runs the actions; the first departure from the rules, if any.
  std::optional<std::string> runFresh(const std::vector<Action>& actions) {
    TearDown();
    SetUp();
    for (const Action& action : actions) {
      if (auto failure = perform(action)) {
        return failure;
      }
    }
    return std::nullopt;
  }

  // A shorter run that still fails: the shortest failing tail first, then single chunks dropped.
  std::vector<Action> shrink(std::vector<Action> failing) {
    const auto deadline = Clock::now() + kShrinkBudget;
    for (std::size_t tail = 1; tail < failing.size() && Clock::now() < deadline; tail *= 2) {
      std::vector<Action> shorter(failing.end() - static_cast<std::ptrdiff_t>(tail), failing.end());
      if (runFresh(shorter)) {
        failing = std::move(shorter);
        break;
      }
    }
    for (std::size_t chunk = failing.size() / 2; chunk >= 1; chunk /= 2) {
      for (std::size_t start = 0; start + chunk <= failing.size() && failing.size() > 1;) {
        if (Clock::now() >= deadline) {
          return failing;
        }
        std::vector<Action> shorter = failing;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(start),
                      shorter.begin() + static_cast<std::ptrdiff_t>(start + chunk));
        if (runFresh(shorter)) {
          failing = std::move(shorter);
        } else {
          start += chunk;
        }
      }
    }
    return failing;
  }

  std::array<Oval*, kPadCount> pads_{};
  std::vector<Step> steps_;
  std::uint64_t heardCalls_ = 0;  // every call the player heard, none forgotten
  State model_;
};

TEST_F(Storm, EveryActionFollowsTheRulesAndMemoryStaysFlat) {
  const std::uint64_t seed = envNumber("ZUMORI_STORM_SEED").value_or(std::random_device{}());
  const std::uint64_t count = envNumber("ZUMORI_STORM_ACTIONS").value_or(kDefaultActions);
  std::cout << "storm seed " << seed << ", " << count << " actions (replay: ZUMORI_STORM_SEED=" << seed << ")"
            << std::endl;
  ASSERT_EQ(observed(), model_) << "the instrument does not start as the rules say";

  // glibc raises its threshold for mapping a large block each time it frees a mapped one, after
  // which blocks of that size (a dialog's 2 MiB backing store) come from the heap, and up to twice
  // that may stay resident once freed: whether it happens before or after the warm-up depends on
  // when the storm first closes a dialog. Fixed, every large block is mapped and given back when
  // freed, and what stays resident is what the instrument holds.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const std::vector<Aim> targets = aims();
  ActionSource source(seed, targets);
  const auto started = Clock::now();
  long warmResident = 0;
  std::map<std::string, long> warmMappings;
  std::uint64_t warmCalls = 0;
  for (std::uint64_t done = 0; done < count; ++done) {
    if (done == kWarmUpActions) {
      warmResident = residentKiB();
      warmMappings = residentByMapping();
      warmCalls = heardCalls_;
    }
    const Action action = source.next();
    if (auto failure = perform(action)) {
      std::cout << "storm seed " << seed << " departs from the rules at action " << done + 1 << ":\n" << *failure;
      ActionSource replay(seed, targets);
      std::vector<Action> history;
      for (std::uint64_t i = 0; i <= done; ++i) {
        history.push_back(replay.next());
      }
      const std::vector<Action> shortest = shrink(std::move(history));
      std::ostringstream repro;
      const std::size_t shown = std::min<std::size_t>(shortest.size(), kMostActionsShown);
      if (shown < shortest.size()) {
        repro << "  ... the first " << shortest.size() - shown << " left out: replay the seed to see them\n";
      }
      for (auto step = shortest.end() - static_cast<std::ptrdiff_t>(shown); step != shortest.end(); ++step) {
        repro << "  " << *step << "\n";
      }
      const std::optional<std::string> again = runFresh(shortest);
      FAIL() << "seed " << seed << ": action " << done + 1 << " departs from the rules. A fresh instrument fails the same"
             << " way after these " << shortest.size() << " actions:\n"
             << repro.str() << (again ? *again : std::string("(the short run passed: replay the seed)\n"));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const long endResident = residentKiB();
  std::cout << count << " actions in " << seconds << " s (" << count / seconds << " a second); resident memory "
            << warmResident << " KiB after " << kWarmUpActions << " actions, " << endResident << " KiB at the end"
            << std::endl;
  if (kMemoryIsMeaningful && count > kWarmUpActions) {
    // The take hears what the player hears (controllers and bends it leaves out: the bound is generous).
    const long takeKiB = long((heardCalls_ - warmCalls) * Take::kBytesPerEvent / 1024);
    EXPECT_LT(endResident - warmResident, kAllowedGrowthKiB + takeKiB)
        << "resident memory grew during the storm, beyond the " << takeKiB << " KiB the take's notes fill:\n"
        << grownMappings(warmMappings, residentByMapping());
  }
}

}  // namespace
}  // namespace storm

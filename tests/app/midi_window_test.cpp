// The real window with its MIDI ports on a JACK server of the test's own, and a JACK client of the
// test's own on the other side: a click and a computer key come out as MIDI in the order the
// synthesiser got them; MIDI played into ZUMORI sounds and lights its pad, and is not sent back out.
// A MIDI system chosen in the preferences opens at once, and the one before closes.
#include "core/recording_player.h"
#include "instrument_fixture.h"
#include "jack_session.h"
#include "scoped_environment.h"

#include "window/preferences_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::Contains;
using ::testing::Not;

constexpr int kPatienceMs = 3000;

// A JACK server and client of the test's own, and the instrument with a recording player.
class OnJack : public LiveInstrument {
protected:
  // Starts the JACK session, then the instrument with its MIDI on midi; the caller returns when the
  // test was skipped or failed.
  void startOnJack(MidiBackend midi) {
    jack_.start();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    start(
        [this] {
          auto player = std::make_unique<RecordingPlayer>();
          player_ = player.get();
          return player;
        },
        midi);
  }

  void TearDown() override {
    close();
    jack_.stop();
  }

  JackMidiClient& client() { return jack_.client(); }

  // Whether the synthesiser got the call within the test's patience.
  bool played(const PlayerCall& call) {
    return QTest::qWaitFor([&] { return std::ranges::count(player_->calls, call) > 0; }, kPatienceMs);
  }

  JackSession jack_;
  RecordingPlayer* player_ = nullptr;
};

class MidiOnTheWindow : public OnJack {
protected:
  void SetUp() override {
    startOnJack(MidiBackend::Jack);
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_NE(app().midi(), nullptr);
    ASSERT_TRUE(client().connect(app().midi()->ports().outputName(MidiBackend::Jack), client().inputName()));
    ASSERT_TRUE(client().connect(client().outputName(), app().midi()->ports().inputName(MidiBackend::Jack)));
  }

  // The MIDI the synthesiser's calls stand for: a program change only when the program changes,
  // notes within MIDI's range, velocities clamped to 127 and note-offs as the synthesiser takes them.
  static std::vector<Bytes> asMidi(const std::vector<PlayerCall>& calls) {
    std::vector<Bytes> midi;
    std::int64_t program = 0;
    for (const auto& call : calls) {
      if (call.kind == PlayerCall::Kind::Instrument) {
        if (call.first != program) {
          program = call.first;
          midi.push_back({0xC0, static_cast<std::uint8_t>(program - 1)});
        }
      } else if (call.first >= 0 && call.first <= 127) {
        const auto note = static_cast<std::uint8_t>(call.first);
        midi.push_back(call.second > 0 ? Bytes{0x90, note, static_cast<std::uint8_t>(std::min<std::int64_t>(call.second, 127))}
                                       : Bytes{0x80, note, 64});
      }
    }
    return midi;
  }

  std::vector<Bytes> midiOut() {
    std::vector<Bytes> bytes;
    for (const auto& event : client().received()) {
      bytes.push_back(event.bytes);
    }
    return bytes;
  }
};

TEST_F(MidiOnTheWindow, AClickAndAKeyComeOutAsMidiInTheOrderTheSynthesiserGotThem) {
  player_->calls.clear();
  click("Oval19");           // C3
  type(Qt::Key_X, "x");      // middle C
  type(Qt::Key_Space, " ");  // stops it

  const auto expected = asMidi(player_->calls);
  const auto noteOn = [&](std::uint8_t note) {
    return std::ranges::find_if(expected, [&](const Bytes& b) { return b.size() == 3 && b[0] == 0x90 && b[1] == note; });
  };
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.front()[0], 0xC0) << "the instrument first";
  ASSERT_NE(noteOn(48), expected.end());
  ASSERT_NE(noteOn(60), expected.end());
  EXPECT_LT(noteOn(48), noteOn(60));
  EXPECT_EQ(expected.back(), (Bytes{0x80, 60, 64}));
  // One more click marks the end: anything that should not have come would come before its note.
  click("Oval1");
  const auto withMarker = asMidi(player_->calls);
  ASSERT_GT(withMarker.size(), expected.size());
  ASSERT_TRUE(client().waitForReceived(withMarker.size(), std::chrono::milliseconds(kPatienceMs)))
      << client().received().size() << " of " << withMarker.size() << " events came";
  EXPECT_EQ(midiOut(), withMarker);
}

TEST_F(MidiOnTheWindow, MidiIntoZumoriSoundsLightsItsPadWhileHeldAndIsNotSentBack) {
  client().send({0x90, 64, 100});  // E4
  ASSERT_TRUE(played(PlayerCall::on(64, 100)));
  EXPECT_THAT(litPads(), Contains("Oval3"));

  client().send({0x80, 64, 0});
  ASSERT_TRUE(played(PlayerCall::off(64)));
  EXPECT_THAT(litPads(), Not(Contains("Oval3")));
  // A click of the player's own marks the end: what came in would have gone out before its note.
  player_->calls.clear();
  click("Oval1");
  const auto marker = asMidi(player_->calls);
  ASSERT_FALSE(marker.empty());
  ASSERT_TRUE(client().waitForReceived(marker.size(), std::chrono::milliseconds(kPatienceMs)));
  EXPECT_EQ(midiOut(), marker) << "what came in went back out";
}

TEST_F(MidiOnTheWindow, ASourceThatLeavesStopsTheNoteItHeldAndPutsThePadBack) {
  client().send({0x90, 67, 90});  // G4
  ASSERT_TRUE(played(PlayerCall::on(67, 90)));
  EXPECT_THAT(litPads(), Contains("Oval5"));

  ASSERT_TRUE(client().disconnect(client().outputName(), app().midi()->ports().inputName(MidiBackend::Jack)));
  // The watch's next look, handed in; had JACK not shown the port gone yet, the look after finds it.
  app().midi()->ports().watch();

  ASSERT_TRUE(played(PlayerCall::off(67)));
  EXPECT_THAT(litPads(), Not(Contains("Oval5")));
}

// Started without MIDI, as --midi=none starts it, in a home of its own: the choice is remembered.
class MidiChosenInThePreferences : public OnJack {
protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    environment_.set("HOME", home_.path().toStdString());
    environment_.set("XDG_CONFIG_HOME", home_.filePath("config").toStdString());
    startOnJack(MidiBackend::None);
  }

  // Picks the system in the preferences' list with the arrow keys, as a player does.
  void choose(const QString& system) {
    QComboBox& list = *openPreferencesWithTheShortcut().findChild<QComboBox*>("MidiBackends");
    list.setFocus();
    const int wanted = list.findText(system);
    ASSERT_GE(wanted, 0) << system.toStdString();
    while (list.currentIndex() != wanted) {
      QTest::keyClick(&list, wanted > list.currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
  }

private:
  QTemporaryDir home_;
  ScopedEnvironment environment_;
};

TEST_F(MidiChosenInThePreferences, OpensAtOnceAndTheSystemBeforeClosesStoppingTheNoteItHeld) {
  ASSERT_EQ(app().midi(), nullptr);
  choose("JACK");
  ASSERT_NE(app().midi(), nullptr) << "JACK's ports did not open when chosen";
  ASSERT_TRUE(client().connect(client().outputName(), app().midi()->ports().inputName(MidiBackend::Jack)));
  client().send({0x90, 67, 90});  // G4, held
  ASSERT_TRUE(played(PlayerCall::on(67, 90)));
  EXPECT_THAT(litPads(), Contains("Oval5"));

  choose("None");
  EXPECT_EQ(app().midi(), nullptr);
  EXPECT_TRUE(played(PlayerCall::off(67))) << "the note the closed port held hangs";
  EXPECT_THAT(litPads(), Not(Contains("Oval5")));
  EXPECT_EQ(loadPreferences(*openPreferences()).preferences.midi, MidiBackend::None);
}

}  // namespace

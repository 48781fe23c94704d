// ZUMORI's MIDI ports on a real JACK server (its dummy back end, started by the test), with a JACK
// client of the test's own on the other side: what ZUMORI plays comes out in order, what is played
// into it reaches the instrument decoded and on the user-interface thread, devices are connected by
// themselves, a source that leaves is told, and a flood never stops the window from answering.
#include "command_line.h"
#include "jack_session.h"
#include "midi/midi_out.h"
#include "midi/midi_ports.h"
#include "recording_midi_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using M = MidiMessage;
using Port = JackMidiClient::Port;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Short, so that a device plugged in or a source gone is noticed within the test's patience.
constexpr auto kWatch = 100ms;
constexpr int kPatienceMs = 3000;

class MidiPortsOnJack : public ::testing::Test {
protected:
  void SetUp() override {
    jack_.start();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    application_.emplace(commandLine_.argc, commandLine_.argv);
  }

  void TearDown() override {
    ports_.reset();
    application_.reset();
    jack_.stop();
  }

  JackMidiClient& client() { return jack_.client(); }

  MidiPorts& openPorts() {
    ports_ = std::make_unique<MidiPorts>(handler_, kWatch);
    ports_->open(MidiBackend::Jack);
    EXPECT_THAT(ports_->openSystems(), ElementsAre(MidiBackend::Jack));
    return *ports_;
  }
  std::string ourInput() { return ports_->inputName(MidiBackend::Jack); }
  std::string ourOutput() { return ports_->outputName(MidiBackend::Jack); }

  // Runs the event loop until the handler has been asked count things, at most the test's patience.
  bool handled(std::size_t count) {
    return QTest::qWaitFor([&] { return handler_.messages.size() >= count; }, kPatienceMs);
  }

  JackSession jack_;
  CommandLine commandLine_;
  std::optional<QCoreApplication> application_;
  RecordingMidiHandler handler_;
  std::unique_ptr<MidiPorts> ports_;
};

TEST_F(MidiPortsOnJack, TheNotesZumoriPlaysComeOutInOrderAsTheSynthesiserGetsThem) {
  auto& ports = openPorts();
  EXPECT_THAT(ourOutput(), ::testing::StartsWith("ZUMORI"));
  ASSERT_TRUE(client().connect(ourOutput(), client().inputName()));
  MidiOut out(ports);

  out.setInstrument(5);
  out.playNote(60, 100);
  out.setInstrument(5);
  out.playNote(64, 300);
  out.playNote(200, 100);
  out.playNote(60, 0);
  out.setInstrument(41);
  out.playNote(64, 0);

  // A last note-off marks the end: anything that should not have come would come before it.
  out.playNote(127, 0);

  const std::vector<Bytes> expected{{0xC0, 4},  {0x90, 60, 100}, {0x90, 64, 127}, {0x80, 60, 64},
                                    {0xC0, 40}, {0x80, 64, 64},  {0x80, 127, 64}};
  ASSERT_TRUE(client().waitForReceived(expected.size(), std::chrono::milliseconds(kPatienceMs)));
  std::vector<Bytes> received;
  for (const auto& event : client().received()) {
    received.push_back(event.bytes);
  }
  EXPECT_EQ(received, expected);
}

TEST_F(MidiPortsOnJack, WhatIsPlayedIntoZumoriReachesTheInstrumentDecodedOnTheUserInterfaceThread) {
  openPorts();
  EXPECT_THAT(ourInput(), ::testing::StartsWith("ZUMORI"));
  ASSERT_TRUE(client().connect(client().outputName(), ourInput()));

  for (const Bytes& event : std::vector<Bytes>{{0x90, 60, 100},
                                               {62, 80},  // running status, in an event of its own
                                               {0xF8},
                                               {0xB0, 64, 127},
                                               {0xE0, 0x00, 0x40},
                                               {0xF0, 0x7E, 0x01},
                                               {0x02, 0xF7},  // system exclusive over two events
                                               {0xC1, 9},
                                               {0x92, 60, 0},
                                               {0xB0, 123, 0}}) {
    client().send(event);
  }

  const std::vector<MidiMessage> expected{M::noteOn(60, 100), M::noteOn(62, 80), M::controlChange(64, 127),
                                          M::pitchBend(8192), M::programChange(10), M::noteOff(60),
                                          M::allNotesOff()};
  ASSERT_TRUE(handled(expected.size()));
  EXPECT_THAT(handler_.messages, ElementsAreArray(expected));
  EXPECT_EQ(handler_.callsOffTheUserInterfaceThread, 0);
}

TEST_F(MidiPortsOnJack, ASourceThatLeavesIsToldAfterTheLastNoteItSent) {
  openPorts();
  ASSERT_TRUE(client().connect(client().outputName(), ourInput()));
  client().send({0x90, 60, 100});
  ASSERT_TRUE(handled(1));

  ASSERT_TRUE(client().disconnect(client().outputName(), ourInput()));

  ASSERT_TRUE(handled(2));
  EXPECT_THAT(handler_.messages, ElementsAre(M::noteOn(60, 100), M::sourceGone()));
}

enum class PluggedIn { BeforeZumoriStarts, WhileZumoriRuns };

const char* nameOf(PluggedIn when) {
  return when == PluggedIn::BeforeZumoriStarts ? "before_start" : "while_running";
}
void PrintTo(PluggedIn when, std::ostream* out) { *out << nameOf(when); }

class ADevice : public MidiPortsOnJack, public ::testing::WithParamInterface<PluggedIn> {};

TEST_P(ADevice, IsConnectedToZumorisInputByItselfAndPlaysIt) {
  if (GetParam() == PluggedIn::BeforeZumoriStarts) {
    client().plugInDevice();
  }
  openPorts();
  if (GetParam() == PluggedIn::WhileZumoriRuns) {
    client().plugInDevice();
  }

  ASSERT_TRUE(QTest::qWaitFor([&] { return client().connections(Port::Device) > 0; }, kPatienceMs));
  client().send({0x90, 67, 90}, Port::Device);

  ASSERT_TRUE(handled(1));
  EXPECT_THAT(handler_.messages, ElementsAre(M::noteOn(67, 90)));
  // Only a device: another program's output waits for the player to connect it.
  EXPECT_EQ(client().connections(Port::Software), 0);
}

INSTANTIATE_TEST_SUITE_P(Midi, ADevice, ::testing::Values(PluggedIn::BeforeZumoriStarts, PluggedIn::WhileZumoriRuns),
                         [](const auto& info) { return nameOf(info.param); });

// 10,000 events a second for 10 seconds into an instrument that takes 0.2 ms for each: twice what
// it can do. The window keeps getting its turns, the instrument catches up soon after the flood
// ends, and no note is left sounding.
TEST_F(MidiPortsOnJack, AFloodNeverStopsTheWindowAnsweringAndLeavesNoNoteSounding) {
  constexpr int kEventsPerSecond = 10'000;
  constexpr auto kFlood = 10s;
  constexpr auto kCostPerMessage = 200us;
  // A full inbox handed over in one go would hold the window for 4096 messages, 0.8 s at this cost.
  // Between two turns of the window's own timer come a few of the reader's (a short turn and a
  // full one were seen together), never a full inbox: counted, not timed, so that a busy machine
  // changes nothing.
  constexpr std::size_t kMostBetweenTicks = 4 * MidiPorts::kMessagesPerTurn;
  static_assert(kMostBetweenTicks < MidiInbox::kCapacity);
  // What is left when the flood ends is at most a full inbox, 0.8 s of work; five seconds leave
  // room for a machine busy with other things.
  constexpr int kCatchUpMs = 5000;
  // Not one the flood sends: when it comes through, everything sent before it has.
  const MidiMessage marker = M::controlChange(3, 42);

  openPorts();
  ASSERT_TRUE(client().connect(client().outputName(), ourInput()));
  std::size_t sinceTick = 0;
  std::size_t mostBetweenTicks = 0;
  handler_.onMessage = [&](const MidiMessage&) {
    mostBetweenTicks = std::max(mostBetweenTicks, ++sinceTick);
    const auto until = std::chrono::steady_clock::now() + kCostPerMessage;
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { sinceTick = 0; });
  tick.start(10);

  client().flood(kEventsPerSecond, std::chrono::duration_cast<std::chrono::milliseconds>(kFlood));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !client().flooding(); }, 2 * 10'000 + kPatienceMs));
  client().send({0xB0, static_cast<std::uint8_t>(marker.first), static_cast<std::uint8_t>(marker.second)});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::find(handler_.messages.begin(), handler_.messages.end(), marker) != handler_.messages.end(); },
      kCatchUpMs))
      << "a backlog built up";

  EXPECT_LE(mostBetweenTicks, kMostBetweenTicks) << "the window stopped answering";
  std::set<int> sounding;
  int notesPlayed = 0;
  for (const auto& message : handler_.messages) {
    if (message.kind == MidiMessage::Kind::NoteOn) {
      sounding.insert(message.first);
      ++notesPlayed;
    } else if (message.kind == MidiMessage::Kind::NoteOff) {
      sounding.erase(message.first);
    } else if (message.kind == MidiMessage::Kind::AllNotesOff || message.kind == MidiMessage::Kind::SourceGone) {
      sounding.clear();
    }
  }
  EXPECT_THAT(sounding, ::testing::IsEmpty()) << "notes left sounding";
  EXPECT_GT(notesPlayed, 0);
  EXPECT_EQ(handler_.callsOffTheUserInterfaceThread, 0);
}

}  // namespace

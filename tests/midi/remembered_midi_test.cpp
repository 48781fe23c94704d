// The remembered MIDI connections: each line read back as the port it names or refused, the ALSA
// sequencer's addresses left out of names, the store keeping the player's ticks, a start connecting
// what is there and naming what is missing, and a remembered port connected when it comes.
#include "choices/preferences.h"
#include "midi/patchbay_connections.h"
#include "midi/remembered_midi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// in the namespace of MidiPeer itself. A failure then shows the remembered line instead of raw
// bytes.
void PrintTo(const MidiPeer& peer, std::ostream* out) { *out << rememberedText(peer); }

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr auto kJack = MidiBackend::Jack;
constexpr auto kAlsa = MidiBackend::Alsa;
constexpr auto kInto = MidiDirection::IntoZumori;
constexpr auto kOutOf = MidiDirection::OutOfZumori;

// A stored line and what reading it must give.
struct RememberedLine {
  const char* text;
  std::optional<MidiPeer> peer;  // nothing: the line is refused
};

void PrintTo(const RememberedLine& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class ReadingARememberedLine : public ::testing::TestWithParam<RememberedLine> {};

// One comparison serves both outcomes: a refused line equals a row whose peer is nullopt.
TEST_P(ReadingARememberedLine, GivesThePortItNamesOrNothing) {
  EXPECT_EQ(rememberedPeer(GetParam().text), GetParam().peer);
}

// A line is a system, a side and a name, parted by single spaces. A further space after the side
// belongs to the name, so "jack out  leading space" names " leading space", while a doubled space
// before the side gets the line refused. Words must match in case, and an empty name is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingARememberedLine,
    ::testing::Values(
        RememberedLine{"jack in zumori test:out", MidiPeer{kJack, kInto, "zumori test:out"}},
        RememberedLine{"jack out synth:midi_in", MidiPeer{kJack, kOutOf, "synth:midi_in"}},
        RememberedLine{"alsa in USB Keyboard:USB Keyboard MIDI 1", MidiPeer{kAlsa, kInto, "USB Keyboard:USB Keyboard MIDI 1"}},
        // Everything after the side is the name, spaces and all.
        RememberedLine{"jack in a2j:Keyboard [20] (capture): Keyboard MIDI 1",
                       MidiPeer{kJack, kInto, "a2j:Keyboard [20] (capture): Keyboard MIDI 1"}},
        RememberedLine{"jack out  leading space", MidiPeer{kJack, kOutOf, " leading space"}},
        RememberedLine{"", std::nullopt},
        RememberedLine{"jack", std::nullopt},
        RememberedLine{"jack in", std::nullopt},
        RememberedLine{"jack in ", std::nullopt},
        RememberedLine{"jack sideways synth:in", std::nullopt},
        RememberedLine{"jack  in synth:in", std::nullopt},
        RememberedLine{"JACK in synth:in", std::nullopt},
        RememberedLine{"pulse in synth:in", std::nullopt},
        // The choices of a system that are not one system.
        RememberedLine{"auto in synth:in", std::nullopt},
        RememberedLine{"none out synth:in", std::nullopt}));

// Writing and reading have to stay inverse to each other, or a connection stored at one run would
// be lost or changed at the next. The ALSA name here has a space and a digit at its end, which
// must not be taken for an address.
TEST(RememberedLines, AreReadBackAsThePortTheyWereWrittenFor) {
  for (const MidiPeer& peer : {MidiPeer{kJack, kInto, "zumori test:out"}, MidiPeer{kAlsa, kOutOf, "Synth: port 1"},
                               MidiPeer{kJack, kOutOf, "x"}}) {
    EXPECT_EQ(rememberedPeer(rememberedText(peer)), peer) << rememberedText(peer);
  }
}

struct SystemName {
  MidiBackend system;
  const char* port;
  const char* name;
};

void PrintTo(const SystemName& row, std::ostream* out) { *out << nameOf(row.system) << " \"" << row.port << '"'; }

class NamingAPort : public ::testing::TestWithParam<SystemName> {};

// The comparison is between a std::string or the like and a C string from the row, so the whole
// name has to match, not just its start.
TEST_P(NamingAPort, LeavesOutOnlyTheAddressTheSequencerGives) {
  EXPECT_EQ(peerName(GetParam().system, GetParam().port), GetParam().name);
}

// An address is a last word made of digits, a colon and digits. "USB Keyboard MIDI 1 20:0" loses "
// 20:0" but keeps the 1 before it. With digits lacking on either side of the colon, as in ":0" or
// "1:", or with a letter among them, as in "1a:0", the name stays whole. The same ending on a JACK
// port stays too.
INSTANTIATE_TEST_SUITE_P(
    Ports, NamingAPort,
    ::testing::Values(SystemName{kAlsa, "USB Keyboard:USB Keyboard MIDI 1 20:0", "USB Keyboard:USB Keyboard MIDI 1"},
                      SystemName{kAlsa, "Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
                      SystemName{kAlsa, "ZUMORI out:MIDI out 129:0", "ZUMORI out:MIDI out"},
                      SystemName{kAlsa, "Synth:in", "Synth:in"},
                      SystemName{kAlsa, "Synth:port 1:", "Synth:port 1:"},
                      SystemName{kAlsa, "Synth:port :0", "Synth:port :0"},
                      SystemName{kAlsa, "Synth:port 1a:0", "Synth:port 1a:0"},
                      // A JACK name is the same from one run to the next as it is.
                      SystemName{kJack, "a2j:Synth [20] (playback): Synth 20:0", "a2j:Synth [20] (playback): Synth 20:0"},
                      SystemName{kJack, "zumori test:in", "zumori test:in"}));

// Ports on the systems a test names, remembering what was connected.
class ScriptedConnections : public MidiConnections {
public:
  // Takes the open systems and the ports present at first. Nothing is connected yet.
  ScriptedConnections(std::vector<MidiBackend> systems, std::vector<MidiPeer> there)
      : systems_(std::move(systems)), there_(std::move(there)) {
    // Sorted, so peers() gives one order however a test lists its ports.
    std::sort(there_.begin(), there_.end());
  }
  // The ports there from now on, as when a program starts or ends.
  void nowThere(std::vector<MidiPeer> there) {
    // Leaves the connected list alone: a port that goes away still counts as connected here until
    // a test disconnects it.
    there_ = std::move(there);
    std::sort(there_.begin(), there_.end());
  }

  std::vector<MidiBackend> systems() override { return systems_; }
  std::vector<MidiPeer> peers() override { return there_; }
  bool isConnected(const MidiPeer& peer) override { return std::ranges::count(connected, peer) > 0; }
  // Adds without looking for duplicates or for whether the port is there, so a needless second
  // connect shows up as an extra entry and fails the ElementsAre checks.
  void connect(const MidiPeer& peer) override { connected.push_back(peer); }
  // Removes all equal entries, and does nothing for a peer that was not connected.
  void disconnect(const MidiPeer& peer) override { std::erase(connected, peer); }

  // Public so that tests can check which ports were connected, and in what order.
  std::vector<MidiPeer> connected;

private:
  std::vector<MidiBackend> systems_;
  std::vector<MidiPeer> there_;
};

TEST(RestoringConnections, ConnectsWhatIsThereNamesWhatIsMissingAndLeavesSystemsNotOpen) {
  const MidiPeer keyboard{kJack, kInto, "keyboard:out"};
  const MidiPeer synth{kJack, kOutOf, "synth:in"};
  const MidiPeer unplugged{kJack, kInto, "unplugged:out"};
  // Its system is not among the open ones, so it must end up in neither list: whether the port
  // exists cannot be told.
  const MidiPeer onAlsa{kAlsa, kInto, "keyboard:out"};
  // The same name on the other side is another port.
  const MidiPeer wrongSide{kJack, kOutOf, "keyboard:out"};
  // "other:out" is there but not remembered, and so must stay unconnected.
  ScriptedConnections connections({kJack}, {keyboard, synth, {kJack, kInto, "other:out"}});

  // Both result lists follow the order of this remembered list: keyboard before synth, unplugged
  // before wrongSide.
  const Restored restored = restoreConnections(connections, {keyboard, unplugged, onAlsa, synth, wrongSide});

  EXPECT_THAT(connections.connected, ElementsAre(keyboard, synth));
  EXPECT_THAT(restored.connected, ElementsAre(keyboard, synth));
  EXPECT_THAT(restored.missing, ElementsAre(unplugged, wrongSide));
}

// With no system open, a remembered port is not reported as missing, so a player who turned MIDI
// off is not told about it.
TEST(RestoringConnections, DoesNothingWithMidiOff) {
  ScriptedConnections connections({}, {});
  const Restored restored = restoreConnections(connections, {{kJack, kInto, "keyboard:out"}});
  EXPECT_THAT(connections.connected, IsEmpty());
  EXPECT_THAT(restored.missing, IsEmpty());
}

TEST(WatchingForRememberedPorts, ConnectsEachAsItComesAndLeavesItAloneWhileItStays) {
  const MidiPeer synth{kJack, kOutOf, "synth:in"};
  const MidiPeer keyboard{kJack, kInto, "keyboard:out"};
  ScriptedConnections connections({kJack}, {});
  const Restored atStart = restoreConnections(connections, {synth, keyboard});
  // The watch starts from the ports missing at the start; these are the ones whose first
  // appearance counts as an arrival.
  ArrivalWatch watch(atStart.missing);

  // Neither port is there yet, so the look connects nothing and returns an empty list.
  EXPECT_THAT(watch.look(connections, {synth, keyboard}), IsEmpty());
  connections.nowThere({synth});
  EXPECT_THAT(watch.look(connections, {synth, keyboard}), ElementsAre(synth));
  EXPECT_THAT(connections.connected, ElementsAre(synth));

  // Disconnected elsewhere while it stays: the player's or a patchbay's doing, left as it is.
  connections.disconnect(synth);
  // The synth was there at the previous look as well, so this is no arrival, though it is
  // remembered and unconnected.
  EXPECT_THAT(watch.look(connections, {synth, keyboard}), IsEmpty());
  EXPECT_THAT(connections.connected, IsEmpty());

  // Gone and back, as a synthesiser restarted.
  connections.nowThere({});
  // This look is what lets the watch see the synth gone. Without it, the synth would be present at
  // two looks in a row and its return would pass unnoticed.
  EXPECT_THAT(watch.look(connections, {synth, keyboard}), IsEmpty());
  connections.nowThere({synth, keyboard});
  // The synth comes back and the keyboard comes for the first time; both count as arrivals.
  EXPECT_THAT(watch.look(connections, {synth, keyboard}), ElementsAre(synth, keyboard));
}

TEST(WatchingForRememberedPorts, LeavesAPortForgottenWhileItWasAway) {
  const MidiPeer synth{kJack, kOutOf, "synth:in"};
  ScriptedConnections connections({kJack}, {});
  ArrivalWatch watch(restoreConnections(connections, {synth}).missing);
  connections.nowThere({synth});
  // The remembered list is passed afresh at each look, so a port missing at the start but since
  // forgotten is not connected when it arrives.
  EXPECT_THAT(watch.look(connections, {}), IsEmpty());
  EXPECT_THAT(connections.connected, IsEmpty());
}

TEST(WatchingForRememberedPorts, ConnectsAPortThatWasThereAtTheStartWhenItComesBack) {
  const MidiPeer keyboard{kJack, kInto, "keyboard:out"};
  ScriptedConnections connections({kJack}, {keyboard});
  // The keyboard was connected at once, so the missing list is empty and the watch has to learn
  // from its own looks that the port left.
  ArrivalWatch watch(restoreConnections(connections, {keyboard}).missing);
  ASSERT_THAT(connections.connected, ElementsAre(keyboard));
  connections.nowThere({});
  // The scripted ports do not drop a connection when its port goes, so the test does it by hand.
  connections.disconnect(keyboard);
  EXPECT_THAT(watch.look(connections, {keyboard}), IsEmpty());
  connections.nowThere({keyboard});
  EXPECT_THAT(watch.look(connections, {keyboard}), ElementsAre(keyboard));
  EXPECT_THAT(connections.connected, ElementsAre(keyboard));
}

// Gives each test a settings folder of its own, so no test sees another's connections or touches
// the player's.
class RememberedConnections : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // The path holds for QSettings objects made after this call, so it has to be set before a test
    // opens the preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

  // What the next start reads: a store opened afresh from the file.
  static RememberedMidi restart() { return loadMidiConnections(*openPreferences()); }

private:
  QTemporaryDir folder_;
};

TEST_F(RememberedConnections, AreNoneBeforeAnyIsMade) {
  EXPECT_THAT(restart().peers, IsEmpty());
  EXPECT_THAT(restart().notices, IsEmpty());
}

TEST_F(RememberedConnections, KeepEachTickUntilItIsUntickedAcrossRestarts) {
  const MidiPeer keyboard{kJack, kInto, "keyboard:out"};
  // The comma checks that a name holding the list separator comes back as one entry and not two.
  const MidiPeer synth{kAlsa, kOutOf, "Synth, with a comma: in"};
  rememberMidiConnection(*openPreferences(), synth, Remember::Connected);
  rememberMidiConnection(*openPreferences(), keyboard, Remember::Connected);
  // Ticking the same port twice must leave a single entry, and the order stays that of the first
  // ticks: synth, then keyboard.
  rememberMidiConnection(*openPreferences(), keyboard, Remember::Connected);
  EXPECT_THAT(restart().peers, ElementsAre(synth, keyboard));

  rememberMidiConnection(*openPreferences(), synth, Remember::Disconnected);
  // Unticking a port that was never ticked changes nothing.
  rememberMidiConnection(*openPreferences(), {kJack, kOutOf, "never:ticked"}, Remember::Disconnected);
  EXPECT_THAT(restart().peers, ElementsAre(keyboard));
  EXPECT_THAT(restart().notices, IsEmpty());
}

TEST_F(RememberedConnections, LeaveOutLinesThisVersionCannotReadWithOneNoticeNamingThem) {
  // Written straight into the store, since rememberMidiConnection takes a peer and could not
  // produce such lines.
  openPreferences()->setValue("midi/connections",
                              QStringList{"jack in keyboard:out", "bluetooth in phone", "jack sideways synth:in"});
  const RememberedMidi remembered = restart();
  EXPECT_THAT(remembered.peers, ElementsAre(MidiPeer{kJack, kInto, "keyboard:out"}));
  // Has to stop the test on failure, as the next line reads the first notice.
  ASSERT_THAT(remembered.notices, SizeIs(1));
  EXPECT_THAT(remembered.notices[0].toStdString(), HasSubstr("\"bluetooth in phone\", \"jack sideways synth:in\""));
}

TEST_F(RememberedConnections, LeaveTheOtherPreferencesAsTheyWere) {
  const Preferences chosen{.audioDriver = AudioDriver::Jack, .ownSound = OwnSound::Off};
  savePreferences(*openPreferences(), chosen);
  rememberMidiConnection(*openPreferences(), {kJack, kInto, "keyboard:out"}, Remember::Connected);
  // The second save checks the other direction: writing the preferences must not wipe the
  // connection just remembered.
  savePreferences(*openPreferences(), chosen);
  EXPECT_TRUE(loadPreferences(*openPreferences()).preferences == chosen);
  EXPECT_THAT(restart().peers, SizeIs(1));
}

}  // namespace

// A MIDI keyboard playing the Instrument: polyphonic notes at the velocity sent, their pads lit while
// held, LastPitch left to the on-screen notes, and nothing of it echoed to MIDI out.
#include "rules_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using C = PlayerCall;

// The two listeners differ only in what they subscribe to, so comparing their records shows which
// calls count as the instrument's own. They join after start-up and hear none of its calls;
// takeCalls brings the player's record to the same starting point.
class MidiIn : public RulesTest {
protected:
  MidiIn() {
    instrument.addListener(take, Hears::Everything);
    instrument.addListener(midiOut, Hears::OwnNotes);
    takeCalls();
  }
  Rgb colourOf(std::string_view pad) { return pads.colourOf(padNamed(pad)); }

  RecordingPlayer take;
  RecordingPlayer midiOut;
};

// Unlike a pad press, a MIDI note-on stops no earlier note: each sends just the program and its
// own note. Oval1 stays lit throughout because it belongs to the on-screen x and not to a held
// MIDI note.
TEST_F(MidiIn, AChordSoundsAsPlayedAndLightsEveryPadWhileHeld) {
  instrument.keyDown(U'x');  // an on-screen note first: LastPitch 60
  takeCalls();
  instrument.midiNoteOn(64, 100);
  instrument.midiNoteOn(67, 30);
  instrument.midiNoteOn(72, 127);
  EXPECT_THAT(lit(), ElementsAre("Oval1", "Oval3", "Oval5", "Oval8"));
  instrument.midiNoteOff(67);
  EXPECT_THAT(lit(), ElementsAre("Oval1", "Oval3", "Oval8"));
  instrument.midiNoteOn(72, 0);  // a note-on at velocity 0 is a note-off
  EXPECT_THAT(takeCalls(), ElementsAre(C::instrument(1), C::on(64, 100), C::instrument(1), C::on(67, 30),
                                       C::instrument(1), C::on(72, 127), C::off(67), C::off(72)));
  EXPECT_EQ(state().LastPitch, 60);
  EXPECT_EQ(colourOf("Oval8"), (Rgb{255, 128, 128}));
  // The space bar still stops the last on-screen note.
  instrument.keyDown(U' ');
  // The space bar acts on LastPitch, still 60 from the x key, although 64 is held and 72 was the
  // last MIDI note played.
  EXPECT_THAT(takeCalls(), ElementsAre(C::off(60)));
}

// An on-screen note with VeclotityBar at 1 would go out at velocity 154; the MIDI note keeps both
// its number and its 20.
TEST_F(MidiIn, IgnoresTheVelocityBarAndTheTransposition) {
  instrument.controlMoved(SettingControl::PitchBar, 9);
  instrument.controlMoved(SettingControl::VeclotityBar, 1);
  instrument.midiNoteOn(60, 20);
  EXPECT_THAT(takeCalls(), ElementsAre(C::instrument(1), C::on(60, 20)));
}

TEST_F(MidiIn, NotesOutsideThePadsSoundButLightNothing) {
  instrument.midiNoteOn(30, 90);
  instrument.midiNoteOn(100, 90);
  EXPECT_THAT(lit(), IsEmpty());
  EXPECT_THAT(takeCalls(), ElementsAre(C::instrument(1), C::on(30, 90), C::instrument(1), C::on(100, 90)));
}

// Even the program change sent ahead of a MIDI note is kept from midiOut, which hears nothing
// until the on-screen x. The player and the take must agree call for call.
TEST_F(MidiIn, IsHeardByTheTakeButNeverEchoedToMidiOut) {
  instrument.midiNoteOn(62, 80);
  instrument.midiControlChange(64, 127);
  instrument.midiPitchBend(9000);
  instrument.midiNoteOff(62);
  instrument.keyDown(U'x');
  const std::vector<PlayerCall> heard = {C::instrument(1), C::on(62, 80), C::control(64, 127), C::bend(9000),
                                         C::off(62), C::instrument(1), C::on(60, 64)};
  EXPECT_THAT(takeCalls(), ElementsAreArray(heard));
  EXPECT_THAT(take.calls, ElementsAreArray(heard));
  EXPECT_THAT(midiOut.calls, ElementsAre(C::instrument(1), C::on(60, 64)));
}

// MIDI program 41 is popup index 40. Selecting it runs the ordinary choice handler, which sends
// off(0) because LastPitch is still 0; the program itself waits for the next note.
TEST_F(MidiIn, ProgramChangeSelectsThatInstrumentInThePopup) {
  instrument.midiProgramChange(41);
  EXPECT_EQ(controls.popupIndex, 40);
  EXPECT_EQ(state().MyInstrument, 41);
  instrument.midiNoteOn(60, 64);
  EXPECT_THAT(takeCalls(), ElementsAre(C::off(0), C::instrument(41), C::on(60, 64)));
}

// sentFirst is also all that a second silencing may send, when no note is held.
struct Silencer {
  const char* name;
  void (*silence)(Instrument&);
  std::vector<PlayerCall> sentFirst;  // before the held notes stop
};

void PrintTo(const Silencer& silencer, std::ostream* out) { *out << silencer.name; }

class MidiSilencing : public MidiIn, public ::testing::WithParamInterface<Silencer> {};

// The notes stop in ascending order, 20, 60, 66, and not in the order played. Note 20 lights no
// pad but must still be stopped, and the clicked Oval22 must survive because no held MIDI note
// owns it.
TEST_P(MidiSilencing, StopsEveryHeldNoteAndPutsThePadsBack) {
  instrument.midiNoteOn(60, 90);
  instrument.midiNoteOn(66, 90);
  instrument.midiNoteOn(20, 90);
  instrument.padPressed(padNamed("Oval22"));  // lit by a click: no MIDI note of it to stop
  takeCalls();
  GetParam().silence(instrument);
  std::vector<PlayerCall> expected = GetParam().sentFirst;
  for (std::int64_t note : {20, 60, 66}) {
    expected.push_back(C::off(note));
  }
  EXPECT_THAT(takeCalls(), ElementsAreArray(expected));
  EXPECT_THAT(lit(), ElementsAre("Oval22"));
  GetParam().silence(instrument);  // nothing is held any more
  EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().sentFirst));
}

// Controllers 123 and 120 are passed on before the held notes stop. A vanished source can no
// longer lift its sustain pedal, so controller 64 is set to 0 on its behalf.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiSilencing,
    ::testing::Values(Silencer{"AllNotesOff", [](Instrument& i) { i.midiControlChange(123, 0); }, {C::control(123, 0)}},
                      Silencer{"AllSoundOff", [](Instrument& i) { i.midiControlChange(120, 0); }, {C::control(120, 0)}},
                      Silencer{"SourceGone", [](Instrument& i) { i.midiSourceGone(); }, {C::control(64, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Programs run from 1 to 128, so 0 and 129 leave the popup at index 0. A velocity of 500 still
// counts as a note-on and lights its pad.
TEST_F(MidiIn, OutOfRangeValuesNeverFailNorLight) {
  for (int note : {-1, 128, 1000, -100000}) {
    instrument.midiNoteOn(note, 64);
    instrument.midiNoteOff(note);
  }
  instrument.midiProgramChange(0);
  instrument.midiProgramChange(129);
  instrument.midiNoteOn(60, 500);
  EXPECT_THAT(report.reports, IsEmpty());
  EXPECT_THAT(lit(), ElementsAre("Oval1"));
  EXPECT_EQ(controls.popupIndex, 0);
}

}  // namespace

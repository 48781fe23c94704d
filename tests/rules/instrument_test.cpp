// The rules of playing, on the Instrument alone: what a press, a key, a control or the random hit
// sends the note player and which pads it lights. No window and no application object.
#include "rules_fixture.h"
#include "worked_draws.h"

#include "play/random_hit.h"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using C = PlayerCall;
// The defaults are the state after start-up, velocity 64 and program 1, so a row names them only
// where a control or the popup has changed them.
C on(std::int64_t note, std::int64_t velocity = 64) { return C::on(note, velocity); }
C off(std::int64_t note) { return C::off(note); }
C program(std::int64_t number = 1) { return C::instrument(number); }

struct Press { const char* control; };   // a pad or a piano key
struct Type { std::u32string keys; };    // each character its own key; 28..31 are the arrows
// PitchBar counts octaves around 5: value 8 adds 36 semitones, so x plays 60 + 36 = 96, and a
// following 10 is ignored. VeclotityBar runs downwards, and both expected velocities fit 160 - 6 *
// value: 1 gives 154 and 30 gives -20.
struct Move { SettingControl control; int value; };
// The index counts from zero and programs from one, so index 40 becomes program 41. The choice
// itself sends only a note-off for LastPitch; the new program goes out with the next note.
struct Choose { int index; };
using Action = std::variant<Press, Type, Move, Choose>;

// The whole call list is compared, in order, so an extra note-off fails a row just as a missing
// one does. lastPitch is the note that the next pad press or the space bar would stop.
struct RuleCase {
  const char* name;
  std::vector<Action> actions;
  std::vector<PlayerCall> calls;
  std::vector<std::string> lit;  // in order of base note
  std::int64_t lastPitch;
};

void PrintTo(const RuleCase& ruleCase, std::ostream* out) { *out << ruleCase.name; }

class Rules : public RulesTest, public ::testing::WithParamInterface<RuleCase> {
protected:
  // The name picks the handler: one that starts with Rectangle is a piano key, any other is a pad.
  // Choose goes through the recorded popup, which tells the instrument only of a valid index that
  // differs from the current one, so choosing the current index exercises nothing.
  void perform(const Action& action) {
    if (const auto* press = std::get_if<Press>(&action)) {
      const std::string_view name = press->control;
      if (name.starts_with("Rectangle")) {
        instrument.pianoKeyPressed(pianoKeyNamed(name));
      } else {
        instrument.padPressed(padNamed(name));
      }
    } else if (const auto* typed = std::get_if<Type>(&action)) {
      for (char32_t key : typed->keys) {
        instrument.keyDown(key);
      }
    } else if (const auto* move = std::get_if<Move>(&action)) {
      instrument.controlMoved(move->control, move->value);
    } else if (const auto* choose = std::get_if<Choose>(&action)) {
      controls.selectInstrument(choose->index);
    }
  }
};

// The first takeCalls discards the start-up calls. LastPitch is still 0 at that point, which is
// why the first pad press of a row sends off(0). The empty report list proves that no handler
// failed on the way.
TEST_P(Rules, SoundAndLightAsAPlayerExpects) {
  takeCalls();
  for (const Action& action : GetParam().actions) {
    perform(action);
  }
  EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().calls));
  EXPECT_THAT(lit(), ElementsAreArray(GetParam().lit));
  EXPECT_EQ(state().LastPitch, GetParam().lastPitch);
  EXPECT_THAT(report.reports, IsEmpty());
}

// Right and left move the transposition by an octave, up and down the velocity by 6. In
// ArrowsStepTheHiddenSliders, x plays 72 after one right and 60 after the left; one up then gives
// velocity 118, and two downs 106.
constexpr char32_t kLeft = 28, kRight = 29, kUp = 30, kDown = 31;

// A pad or piano key sends the program, a note-off for LastPitch and then the note-on; most letter
// keys leave out the note-off, so their notes overlap. LastPitch survives a note-off, so after
// Choose has stopped 60 the next pad sends off(60) again. A lit centre pad goes back when another
// pad lights, while an outer natural pad stays lit. Pads light by key, not by pitch: x lights
// Oval1 even when transposed to 72. Note numbers aren't clamped either, as 136 shows.
const RuleCase kCases[] = {
    // Pads.
    {"CentrePadLightsAlone", {Press{"Oval3"}, Press{"Oval4"}},
     {program(), off(0), on(64), program(), off(64), on(65)}, {"Oval4"}, 65},
    {"OuterNaturalPadStaysLit", {Press{"Oval9"}, Press{"Oval1"}},
     {program(), off(0), on(59), program(), off(59), on(60)}, {"Oval9", "Oval1"}, 60},
    {"OuterPadPutsTheCentreBack", {Press{"Oval7"}, Press{"Oval9"}},
     {program(), off(0), on(71), program(), off(71), on(59)}, {"Oval9"}, 59},
    {"OuterSharpPadEndsAtRest", {Press{"Oval1"}, Press{"miniOval411"}},
     {program(), off(0), on(60), program(), off(60), on(56)}, {}, 56},
    {"LowCSharpPadStopsMiddleCFirst", {Press{"Oval1"}, Press{"miniOval111"}},
     {program(), off(0), on(60), off(60), program(), off(60), on(49)}, {}, 49},
    // Piano strip.
    {"KeyPlaysAndLeavesPadsAlone", {Press{"Oval9"}, Press{"Rectangle1"}, Press{"Rectangle1"}},
     {program(), off(0), on(59), program(), off(59), on(60), program(), off(60), on(60)}, {"Oval9"}, 60},
    // Computer keyboard.
    {"KeyboardNotesOverlap", {Type{U"xc"}}, {program(), on(60), program(), on(62)}, {"Oval2"}, 62},
    {"SpaceStopsOnlyTheLastNote", {Press{"Oval11"}, Type{U"xc "}},
     {program(), off(0), on(74), program(), on(60), program(), on(62), off(62)}, {"Oval11"}, 62},
    {"UStopsTheLastNoteFirst", {Type{U"xu"}}, {program(), on(60), program(), off(60), on(83)}, {"Oval7"}, 83},
    {"BothRowsPlayC5OnDifferentPads", {Type{U".q/w"}},
     {program(), on(72), program(), on(72), program(), on(74), program(), on(74)}, {"Oval2", "Oval11"}, 74},
    {"KeysOutsideTheTableDoNothing", {Type{U"ZX1a\r"}}, {}, {}, 0},
    // Transposition and velocity.
    {"ArrowsStepTheHiddenSliders", {Type{{kRight, U'x', kLeft, kUp, U'x', kDown, kDown, U'x'}}},
     {program(), on(72), program(), on(60, 118), program(), on(60, 106)}, {"Oval1"}, 60},
    {"ArrowsPastTheEndChangeNothing", {Type{{kRight, kRight, kRight, kRight, kRight, kRight, U'p'}}},
     {program(), on(136)}, {"Oval3"}, 136},
    {"PitchOutsideOneToNineIsIgnored", {Move{SettingControl::PitchBar, 8}, Move{SettingControl::PitchBar, 10}, Type{U"x"}},
     {program(), on(96)}, {"Oval1"}, 96},
    {"LastMovedControlWins", {Move{SettingControl::PitchBar, 7}, Type{{kRight, U'x'}}},
     {program(), on(72)}, {"Oval1"}, 72},
    {"VelocityIsUnclamped", {Move{SettingControl::VeclotityBar, 1}, Press{"Oval1"}, Move{SettingControl::VeclotityBar, 30},
                             Press{"Oval1"}},
     {program(), off(0), on(60, 154), program(), off(60), on(60, -20)}, {"Oval1"}, 60},
    // Instruments.
    {"ChoosingAnInstrumentStopsTheLastNote", {Press{"Oval1"}, Choose{40}, Press{"Oval2"}},
     {program(), off(0), on(60), off(60), program(41), off(60), on(62)}, {"Oval2"}, 62},
};

// The row names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Rules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

using Rule = RulesTest;

// No open event has run here, so the program and the velocity are still 0: the press sends
// program(0) and on(60, 0) where the fixture's instrument would send 1 and 64. The pad lights all
// the same.
TEST(RulesAlone, NeedNoWindowToolkitNorApplicationObject) {
  // Nothing of Qt is linked into this test: the rules run on the standard library alone.
  RecordingPlayer player;
  RecordingPadLights pads;
  RecordingControls controls;
  ScriptedRandomSource dice;
  RecordingReport report;
  Instrument alone({.player = player, .pads = pads, .controls = controls, .random = dice, .report = report});
  alone.padPressed(padNamed("Oval1"));
  EXPECT_THAT(player.calls, ElementsAre(program(0), off(0), on(60, 0)));
  EXPECT_THAT(pads.lit(), ElementsAre("Oval1"));
}

// The fixture's constructor has already raised the open events and nothing has read their calls
// yet, so takeCalls returns the whole start-up sequence.
TEST_F(Rule, StartUpLeavesTheStateEveryLaunchBeginsWith) {
  EXPECT_EQ(state().MyInstrument, 1);
  EXPECT_EQ(state().MyPitch, 0);
  EXPECT_EQ(state().MyVelocity, 64);
  EXPECT_EQ(state().LastPitch, 0);
  EXPECT_THAT(takeCalls(), ElementsAre(off(0), program(1), program(1), off(0)));
}

// By the time padPressed returns, the flash is over. The hook therefore samples the colour during
// the note-on itself, where second is the velocity and a value above 0 tells a note-on from a
// note-off.
TEST_F(Rule, OuterSharpPadFlashesAroundItsNoteOn) {
  std::vector<Rgb> atNoteOn;
  player.onCall = [this, &atNoteOn](const PlayerCall& call) {
    if (call.kind == C::Kind::Note && call.second > 0) {
      atNoteOn.push_back(pads.colourOf(padNamed("miniOval41")));
    }
  };
  instrument.padPressed(padNamed("miniOval41"));
  EXPECT_THAT(atNoteOn, ElementsAre(Rgb{255, 255, 64}));
  EXPECT_EQ(pads.colourOf(padNamed("miniOval41")), (Rgb{255, 255, 128}));
}

// Painting the removed Oval8 throws after the program change and before the notes, so neither
// off(71) nor on(64) goes out and LastPitch keeps the 71 of Oval7. The report must name both the
// handler and the missing control.
TEST_F(Rule, AFailingStepAbandonsTheRestKeepsWhatWasDoneAndIsReportedByItsHandler) {
  instrument.padPressed(padNamed("Oval7"));
  pads.remove("Oval8");
  takeCalls();
  instrument.padPressed(padNamed("Oval3"));
  EXPECT_THAT(takeCalls(), ElementsAre(program()));
  EXPECT_EQ(pads.colourOf(padNamed("Oval7")), (Rgb{0, 0, 128}));
  EXPECT_EQ(state().LastPitch, 71);
  ASSERT_EQ(report.reports.size(), 1u);
  EXPECT_THAT(report.reports[0], HasSubstr("Oval3_MouseDown"));
  EXPECT_THAT(report.reports[0], HasSubstr("Oval8"));

  // A piano key paints no pad, so the missing Oval8 can't stop it. Its off(71) shows that the note
  // left sounding by the failed press is still stopped by the next one.
  instrument.pianoKeyPressed(pianoKeyNamed("Rectangle1"));
  EXPECT_THAT(takeCalls(), ElementsAre(program(), off(71), on(60)));
  EXPECT_EQ(report.reports.size(), 1u);
}

// ---- The random hit. --------------------------------------------------------------------------

class RandomHitRule : public RulesTest, public ::testing::WithParamInterface<WorkedDraw> {};

// Oval9 goes first so that LastPitch is 59 and one pad is lit. The expected calls are then built
// from note 59 and velocity 64, and the pad must still be the only one lit, since a random hit
// paints none.
TEST_P(RandomHitRule, PlaysTheFigureItsDrawsChoose) {
  instrument.padPressed(padNamed("Oval9"));
  takeCalls();
  dice.script(GetParam().draws);
  instrument.randomHit();

  EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().calls(59, 64)));
  EXPECT_EQ(state().MyPitch, GetParam().pitch);
  EXPECT_EQ(state().LastPitch, GetParam().notes.back());
  EXPECT_EQ(controls.timerPeriod, GetParam().timerPeriod);
  EXPECT_THAT(lit(), ElementsAre("Oval9"));
}

INSTANTIATE_TEST_SUITE_P(WorkedDraws, RandomHitRule, ::testing::ValuesIn(kWorkedDraws),
                         [](const ::testing::TestParamInfo<WorkedDraw>& info) { return std::string(info.param.name); });

// Setting the timer period throws once the first tone has gone out, so the rest of the figure is
// dropped. The octave was stored before that: MyPitch is 12 and the tone is 60 + 12 = 72.
TEST_F(Rule, RandomHitWithoutItsTimerKeepsTheFirstToneAndTheOctave) {
  controls.timerMissing = true;
  takeCalls();
  dice.script({0.0, 0.0, 0.0, 0.5, 0.0, 0.0});
  instrument.randomHit();
  EXPECT_THAT(takeCalls(), ElementsAre(program(), off(0), on(72)));
  EXPECT_EQ(state().MyPitch, 12);
  EXPECT_EQ(state().LastPitch, 72);
  ASSERT_EQ(report.reports.size(), 1u);
  EXPECT_THAT(report.reports[0], HasSubstr("PushButton1_Action"));
}

// Sorting removes the order of the tones, so the set holds one chord only if all six orders use
// the same three notes; a tone moved by an octave would add a second.
TEST(Onpu, GivesARealTriadOnEveryDegreeInEveryOrder) {
  for (std::int64_t root = 0; root < 7; ++root) {
    std::set<std::vector<std::int64_t>> chords;
    for (std::int64_t order = 0; order < 6; ++order) {
      std::vector<std::int64_t> tones = {Onpu(root, order, 0), Onpu(root, order, 1), Onpu(root, order, 2)};
      std::ranges::sort(tones);
      chords.insert(tones);
    }
    ASSERT_EQ(chords.size(), 1u) << "root " << root;  // the orders only reorder one chord
    const auto& tones = *chords.begin();
    // Both values are gaps between neighbouring tones, in semitones: 60, 64, 67 gives 4 and 3, and
    // a diminished 59, 62, 65 gives 3 and 3.
    const std::int64_t third = tones[1] - tones[0];
    const std::int64_t fifth = tones[2] - tones[1];
    EXPECT_TRUE(third == 3 || third == 4) << "root " << root;
    EXPECT_TRUE(fifth == 3 || fifth == 4) << "root " << root;
  }
  // An order outside 0 to 5 or a tone outside 0 to 2 yields 0 instead of failing.
  EXPECT_EQ(Onpu(0, 6, 0), 0);
  EXPECT_EQ(Onpu(0, 0, 3), 0);
}

// Over many presses with a seeded real generator, the figures and octaves come in the proportions
// the draws promise: 5 single notes to 7 triads, and up, down and home octaves 1 : 1 : 3.
TEST_F(Rule, RandomHitProportionsOverManyPresses) {
  constexpr int kPresses = 6000;
  const std::uint64_t seed = 20261212;
  RecordProperty("seed", std::to_string(seed));
  StdRandomSource random(seed);
  Instrument seeded({.player = player, .pads = pads, .controls = controls, .random = random, .report = report});
  // The velocity has to be set before the first hit: left at 0, no note-on would pass the second >
  // 0 test below and the count would be neither 1 nor 3.
  seeded.controlOpened(SettingControl::VeclotityBar);
  seeded.applicationOpened();
  std::map<std::int64_t, int> octaves;
  int singles = 0;
  for (int i = 0; i < kPresses; ++i) {
    // Drops what is still unread, including the start-up calls on the first pass, so that each
    // count covers one hit.
    takeCalls();
    seeded.randomHit();
    const auto calls = takeCalls();
    const auto notesOn = std::ranges::count_if(calls, [](const C& c) { return c.kind == C::Kind::Note && c.second > 0; });
    singles += notesOn == 1 ? 1 : 0;
    ++octaves[seeded.state().MyPitch];
    ASSERT_TRUE(notesOn == 1 || notesOn == 3);
    ASSERT_GE(seeded.state().LastPitch, 48);
    ASSERT_LE(seeded.state().LastPitch, 84 + 12);
  }
  // With 6000 presses the standard deviation of a share near 5/12 is about 0.006, so 0.03 leaves
  // more than four deviations. The fixed seed makes a failure repeatable.
  EXPECT_NEAR(singles / double(kPresses), 5.0 / 12, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[12] / double(kPresses), 0.2, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[-12] / double(kPresses), 0.2, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[0] / double(kPresses), 0.6, 0.03) << "seed " << seed;
}

}  // namespace

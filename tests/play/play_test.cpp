// Playing as a player does: clicks, keys, scroll bars and the popup on the real window, then what
// the note player heard and which pads are lit.
#include "instrument_fixture.h"

#include "window/controls.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <optional>
#include <variant>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A row that gives only the control's name leaves the point empty, and perform then takes the
// centre click.
struct Click {
  const char* control;
  std::optional<QPoint> at = {};  // from the control's top-left; its centre when not given
};
struct Type { QString text; };  // each character its own key
struct Press { Qt::Key key; };  // a key without text, such as an arrow
struct Scroll { const char* bar; int value; };
// The popup index counts from 0 and the program sent counts from 1, so index 40 is expected as
// instrument(41). Choosing sends only a note-off for the last pitch; the new program goes out with
// the next note.
struct Choose { int index; };
using Action = std::variant<Click, Type, Press, Scroll, Choose>;

using C = PlayerCall;
// The defaults are those of a new window: velocity 64 until a velocity arrow or bar moves, and
// program 1 until an instrument is chosen. Rows spell out a value only once an action has changed
// it.
C on(std::int64_t note, std::int64_t velocity = 64) { return C::on(note, velocity); }
C off(std::int64_t note) { return C::off(note); }
C instrument(std::int64_t program = 1) { return C::instrument(program); }

// One row of the table. GoogleTest builds a new fixture for each row, so none inherits a sounding
// note; the last pitch starts at 0, which is why the first pad or piano key clicked sends off(0)
// before its own note.
struct PlayCase {
  const char* name;
  std::vector<Action> actions;
  // Compared in full and in order, so an extra, missing or swapped call fails. Most letter keys
  // send the instrument and a note-on with no note-off, so "xc" leaves 60 sounding under 62; pads
  // and piano keys put a note-off for the last pitch between the two.
  std::vector<PlayerCall> calls;
  std::vector<std::string> lit;  // in order of base note
  // The pitch as sent, after transposition: Oval22 is 84 at rest and 132 with the pitch bar at 9.
  // A note-off does not clear it, as the space row shows with 62.
  std::int64_t lastPitch;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PlayCase's namespace.
void PrintTo(const PlayCase& playCase, std::ostream* out) { *out << playCase.name; }

class Playing : public InstrumentTest, public ::testing::WithParamInterface<PlayCase> {
protected:
  // get_if gives null for the alternatives not held, so one branch runs. A new kind of Action
  // needs its own branch here: without one it would compile and do nothing.
  void perform(const Action& action) {
    if (const auto* click = std::get_if<Click>(&action)) {
      // The local pointer click hides the fixture's method of the same name, so the method is
      // reached through this.
      click->at ? clickAt(click->control, *click->at) : this->click(click->control);
    } else if (const auto* typed = std::get_if<Type>(&action)) {
      typeText(typed->text);
    } else if (const auto* press = std::get_if<Press>(&action)) {
      type(press->key);
    } else if (const auto* scroll = std::get_if<Scroll>(&action)) {
      moveScrollBar(scroll->bar, scroll->value);
    } else if (const auto* choose = std::get_if<Choose>(&action)) {
      chooseInstrument(choose->index);
    }
  }
};

TEST_P(Playing, SoundsAndLightsAsTheRulesSay) {
  // Empties the record first, so that only calls caused by the actions are compared.
  takeCalls();
  for (const Action& action : GetParam().actions) {
    perform(action);
  }
  EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().calls));
  EXPECT_THAT(litPads(), ElementsAreArray(GetParam().lit));
  EXPECT_EQ(state().LastPitch, GetParam().lastPitch);
  // This holds for keys outside the table too: they are ignored without a report.
  EXPECT_TRUE(app().reports().empty());
}

// Expected numbers follow from the control values. A pitch control at v shifts by 12 * (v - 5):
// bar 9 turns 84 into 132, bar 1 turns 48 into 0. Six right arrows stop at slider 9, so "p" gives
// 88 + 48 = 136. A velocity control at v gives 160 - 6 * v: bar 1 gives 154, bar 20 gives 40. The
// pads miniOval111 and miniOval11 send an extra off(60) before the instrument, whatever sounded
// last: after Oval5 come off(60) and then off(67).
const PlayCase kCases[] = {
    // Pads.
    {"CentrePadLightsAlone", {Click{"Oval3"}, Click{"Oval4"}},
     {instrument(), off(0), on(64), instrument(), off(64), on(65)}, {"Oval4"}, 65},
    {"OuterNaturalPadStaysLit", {Click{"Oval9"}, Click{"Oval1"}},
     {instrument(), off(0), on(59), instrument(), off(59), on(60)}, {"Oval9", "Oval1"}, 60},
    {"OuterPadPutsTheCentreBack", {Click{"Oval7"}, Click{"Oval9"}},
     {instrument(), off(0), on(71), instrument(), off(71), on(59)}, {"Oval9"}, 59},
    {"SamePadTwiceStopsAndRestarts", {Click{"Oval22"}, Click{"Oval22"}},
     {instrument(), off(0), on(84), instrument(), off(84), on(84)}, {"Oval22"}, 84},
    {"OuterSharpPadEndsAtRest", {Click{"Oval1"}, Click{"miniOval411"}},
     {instrument(), off(0), on(60), instrument(), off(60), on(56)}, {}, 56},
    {"LowCSharpPadStopsMiddleCFirst", {Click{"Oval1"}, Click{"miniOval111"}},
     {instrument(), off(0), on(60), off(60), instrument(), off(60), on(49)}, {}, 49},
    {"HighCSharpPadStopsMiddleCFirst", {Click{"Oval5"}, Click{"miniOval11"}},
     {instrument(), off(0), on(67), off(60), instrument(), off(67), on(73)}, {}, 73},
    // Piano strip.
    {"KeyPlaysAndLeavesPadsAlone", {Click{"Oval9"}, Click{"Rectangle1"}, Click{"Rectangle1"}},
     {instrument(), off(0), on(59), instrument(), off(59), on(60), instrument(), off(60), on(60)}, {"Oval9"}, 60},
    {"HiddenAndCoveredDSharpKeysAllPlay75", {Click{"Rectangle21"}, Click{"Rectangle20"}},
     {instrument(), off(0), on(75), instrument(), off(75), on(75)}, {}, 75},
    {"KeysPastTheWindowEdgeWork", {Click{"Rectangle27", QPoint(10, 60)}, Click{"Rectangle40", QPoint(20, 20)}},
     {instrument(), off(0), on(84), instrument(), off(84), on(85)}, {}, 85},
    // Computer keyboard.
    {"LetterPlaysWithoutStoppingAndLightsItsPad", {Type{"x"}}, {instrument(), on(60)}, {"Oval1"}, 60},
    {"KeyboardNotesOverlap", {Type{"xc"}}, {instrument(), on(60), instrument(), on(62)}, {"Oval2"}, 62},
    {"SpaceStopsOnlyTheLastNote", {Click{"Oval11"}, Type{"xc "}},
     {instrument(), off(0), on(74), instrument(), on(60), instrument(), on(62), off(62)}, {"Oval11"}, 62},
    {"UStopsTheLastNoteFirst", {Type{"xu"}}, {instrument(), on(60), instrument(), off(60), on(83)}, {"Oval7"}, 83},
    {"TwoStopsTheLastNoteFirst", {Type{"2"}}, {instrument(), off(0), on(73)}, {"miniOval1"}, 73},
    {"LowerRowLightsOuterPadsThatStay", {Type{",zx"}},
     {instrument(), on(71), instrument(), on(59), instrument(), on(60)}, {"Oval9", "Oval1"}, 60},
    {"BothRowsPlayC5OnDifferentPads", {Type{".q/w"}},
     {instrument(), on(72), instrument(), on(72), instrument(), on(74), instrument(), on(74)}, {"Oval2", "Oval11"}, 74},
    {"CodeTwoNineteenPlaysE5", {Type{QString(QChar(0xDB))}}, {instrument(), on(76)}, {"Oval12"}, 76},
    {"UpperRowLightsTwoOctavesDown", {Type{"p"}}, {instrument(), on(88)}, {"Oval3"}, 88},
    {"KeysOutsideTheTableDoNothing", {Type{"ZX1a\r"}, Press{Qt::Key_Return}, Press{Qt::Key_F5}, Press{Qt::Key_Shift}},
     {}, {}, 0},
    // Transposition and velocity.
    {"RightArrowTransposesUpAnOctave", {Press{Qt::Key_Right}, Type{"x"}, Press{Qt::Key_Left}, Type{"x"}},
     {instrument(), on(72), instrument(), on(60)}, {"Oval1"}, 60},
    {"UpArrowIsLouderDownArrowSofter", {Press{Qt::Key_Up}, Type{"x"}, Press{Qt::Key_Down}, Press{Qt::Key_Down}, Type{"x"}},
     {instrument(), on(60, 118), instrument(), on(60, 106)}, {"Oval1"}, 60},
    {"ArrowsPastTheEndChangeNothing", {Press{Qt::Key_Right}, Press{Qt::Key_Right}, Press{Qt::Key_Right},
                                        Press{Qt::Key_Right}, Press{Qt::Key_Right}, Press{Qt::Key_Right}, Type{"p"}},
     {instrument(), on(136)}, {"Oval3"}, 136},
    {"PitchBarAtNinePassesNotesPast127", {Scroll{"PitchBar", 9}, Click{"Oval22"}},
     {instrument(), off(0), on(132)}, {"Oval22"}, 132},
    {"PitchBarAtOneReachesNoteZero", {Scroll{"PitchBar", 1}, Click{"Rectangle22"}},
     {instrument(), off(0), on(0)}, {}, 0},
    {"LastMovedControlWins", {Scroll{"PitchBar", 7}, Press{Qt::Key_Right}, Type{"x"}},
     {instrument(), on(72)}, {"Oval1"}, 72},
    {"LoudEndOfTheVelocityBarIsUnclamped", {Scroll{"VeclotityBar", 1}, Click{"Oval1"}},
     {instrument(), off(0), on(60, 154)}, {"Oval1"}, 60},
    {"SoftEndOfTheVelocityBar", {Scroll{"VeclotityBar", 20}, Click{"Oval1"}},
     {instrument(), off(0), on(60, 40)}, {"Oval1"}, 60},
    // Instruments.
    {"ChoosingAnInstrumentStopsTheLastNote", {Click{"Oval1"}, Choose{40}, Click{"Oval2"}},
     {instrument(), off(0), on(60), off(60), instrument(41), off(60), on(62)}, {"Oval2"}, 62},
    {"TheTwoSynthBassOnesAreDifferent", {Choose{38}, Type{"x"}, Choose{62}, Type{"x"}},
     {off(0), instrument(39), on(60), off(60), instrument(63), on(60)}, {"Oval1"}, 60},
    {"LastInstrument", {Choose{127}, Type{"x"}}, {off(0), instrument(128), on(60)}, {"Oval1"}, 60},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Playing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

using PlayingMore = InstrumentTest;

// The flash is over by the time click returns, so the colour is sampled inside the player's
// callback, while the note-on is being sent.
TEST_F(PlayingMore, OuterSharpPadFlashesAroundItsNoteOn) {
  std::vector<QColor> atNoteOn;
  player().onCall = [this, &atNoteOn](const PlayerCall& call) {
    // The check on second keeps note-offs out, so one colour is collected for each note-on.
    if (call.kind == PlayerCall::Kind::Note && call.second > 0) {
      atNoteOn.push_back(colourOf("miniOval41"));
    }
  };
  click("miniOval41");
  EXPECT_THAT(atNoteOn, ElementsAre(QColor(255, 255, 64)));
  EXPECT_EQ(colourOf("miniOval41"), QColor(255, 255, 128));
}

TEST_F(PlayingMore, HeldKeyRepeatsItsRow) {
  takeCalls();
  for (int i = 0; i < 3; ++i) {
    // The first press is a plain one and the later two carry the auto-repeat flag, as a held key
    // does. Each sends the note again with no note-off between.
    QTest::simulateEvent(window().windowHandle(), true, Qt::Key_X, {}, "x", i > 0);
  }
  // The release must add no call: a letter's note sounds on until something else stops it.
  QTest::simulateEvent(window().windowHandle(), false, Qt::Key_X, {}, "x", false);
  EXPECT_THAT(takeCalls(), ElementsAre(instrument(), on(60), instrument(), on(60), instrument(), on(60)));
}

TEST_F(PlayingMore, OddKeyTextsPlayTheirRowOrNothing) {
  takeCalls();
  type(Qt::Key_unknown, QString::fromUtf8("xc"));             // several characters: the first counts
  // QString holds this as two surrogate units, and neither may pass for a key of the table.
  type(Qt::Key_unknown, QString::fromUcs4(U"\U0001F3B9"));    // outside the Basic Multilingual Plane
  type(Qt::Key_unknown, QString(QChar(0)));
  type(Qt::Key_Control, {}, Qt::ControlModifier);
  EXPECT_THAT(takeCalls(), ElementsAre(instrument(), on(60)));
  EXPECT_TRUE(app().reports().empty());
}

TEST_F(PlayingMore, ScrollBarsReportOnlyWhenLetGo) {
  auto& bar = control<QScrollBar>(content(), "PitchBar");
  // With tracking off, a slider held down keeps its new position back from its value until it is
  // let go. Position 9 then gives 12 * (9 - 5) = 48.
  bar.setSliderDown(true);
  bar.setSliderPosition(9);
  EXPECT_EQ(state().MyPitch, 0);
  bar.setSliderDown(false);
  EXPECT_EQ(state().MyPitch, 48);
}

TEST_F(PlayingMore, BarsAndSlidersDoNotMirrorEachOther) {
  moveScrollBar("PitchBar", 7);
  // The arrow moves the slider from its own 5 to 6, not on from the bar's 7, so the shift falls
  // from 24 to 12.
  type(Qt::Key_Right);
  EXPECT_EQ(control<QScrollBar>(content(), "PitchBar").value(), 7);
  EXPECT_EQ(control<QSlider>(content(), "PitchSlider").value(), 6);
  EXPECT_EQ(state().MyPitch, 12);
}

// Whatever was clicked last, the keys play and the control they would otherwise move stays put.
TEST_F(PlayingMore, KeysPlayWhateverControlHasTheFocus) {
  auto& popup = control<QComboBox>(content(), "MusicPopupMenu");
  auto& velocityBar = control<QScrollBar>(content(), "VeclotityBar");
  auto& pitchBar = control<QScrollBar>(content(), "PitchBar");

  click("PushButton1");
  ASSERT_TRUE(control<QPushButton>(content(), "PushButton1").hasFocus());
  // Clears the figure the button played. Its draws are not scripted here, so the note-off expected
  // next is read from LastPitch.
  takeCalls();
  typeText(" ");
  EXPECT_THAT(takeCalls(), ElementsAre(off(state().LastPitch)));  // space stops, never presses the button

  clickAt("VeclotityBar", {28, 150});
  ASSERT_TRUE(velocityBar.hasFocus());
  // Read after the click, which may itself move the bar; only the arrows must leave it alone.
  const int velocityValue = velocityBar.value();
  type(Qt::Key_Up);
  type(Qt::Key_Down);
  type(Qt::Key_Down);
  EXPECT_EQ(velocityBar.value(), velocityValue);
  // Up takes the slider from 8 to 7 and the two downs bring it to 9, as a higher value is softer.
  EXPECT_EQ(control<QSlider>(content(), "VelocitySlider").value(), 9);

  clickAt("PitchBar", {100, 7});
  ASSERT_TRUE(pitchBar.hasFocus());
  const int pitchValue = pitchBar.value();
  type(Qt::Key_Left);
  EXPECT_EQ(pitchBar.value(), pitchValue);
  EXPECT_EQ(control<QSlider>(content(), "PitchSlider").value(), 4);

  chooseInstrument(3);
  ASSERT_TRUE(popup.hasFocus());
  takeCalls();
  // A combo box with the focus would otherwise take the letter as a search for an item, and Down
  // as a step to the next one.
  typeText("b");
  type(Qt::Key_Down);
  EXPECT_EQ(popup.currentIndex(), 3);
  // Slider 4 shifts 65 down by 12 and slider 9 gives 160 - 54 = 106. The last Down comes after the
  // note, so it does not soften it.
  EXPECT_THAT(takeCalls(), ElementsAre(instrument(4), on(65 - 12, 106)));
}

TEST_F(PlayingMore, TabMovesTheFocusInItsOrder) {
  control<QWidget>(content(), "MusicPopupMenu").setFocus();
  std::vector<QString> visited;
  for (int i = 0; i < 4; ++i) {
    // Noted before Tab is sent, so the popup focused above is the first entry and where the fourth
    // Tab lands is not checked.
    visited.push_back(QApplication::focusWidget()->objectName());
    type(Qt::Key_Tab);
  }
  EXPECT_THAT(visited, ElementsAre("MusicPopupMenu", "PushButton1", "VeclotityBar", "PitchBar"));
}

}  // namespace

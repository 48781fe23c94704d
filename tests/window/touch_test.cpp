// Fingers on a touch screen, through the window as the platform hands touches in: each finger on a
// pad or a key plays as a click does, fingers down together sound together, a lifted finger's note
// goes by the usual rule, and no touch plays a second time as the mouse press Qt could make of it.
#include "instrument_fixture.h"

#include "window/controls.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QTest>

#include <algorithm>

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace {

class Touching : public InstrumentTest {
protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    takeCalls();
  }

  // Where a finger on the control touches the window: the control's middle.
  QPoint middleOf(std::string_view name) {
    auto& target = control<QWidget>(content(), name);
    return target.mapTo(&window(), target.rect().center());
  }
  QTest::QTouchEventSequence touch() { return QTest::touchEvent(window().windowHandle(), device()); }

  // What the player was asked since the last look, notes only: "on 60", "off 48".
  std::vector<std::string> notes() {
    std::vector<std::string> said;
    for (const PlayerCall& call : takeCalls()) {
      if (call.kind == PlayerCall::Kind::Note) {
        said.push_back((call.second > 0 ? "on " : "off ") + std::to_string(call.first));
      }
    }
    return said;
  }
  // The same, without the note-off every first note sends to the note played before any (note 0).
  std::vector<std::string> notesPlayed() {
    std::vector<std::string> said = notes();
    std::erase(said, "off 0");
    return said;
  }

  static QPointingDevice* device() {
    static QPointingDevice* const screen = QTest::createTouchDevice();
    return screen;
  }
};

TEST_F(Touching, TwoFingersOnPadsSoundTogetherAndEachLiftedFingerGoesByTheUsualRule) {
  touch().press(0, middleOf("Oval19")).commit();  // C3, an outer pad that stays lit
  EXPECT_THAT(notesPlayed(), ElementsAre("on 48"));
  touch().stationary(0).press(1, middleOf("Oval1")).commit();  // middle C, while C3's finger stays
  EXPECT_THAT(notes(), ElementsAre("on 60")) << "the finger still down kept its note";
  EXPECT_THAT(litPads(), ElementsAre("Oval19", "Oval1"));

  // C3's finger lifts: a later note has sounded since, which would have stopped it.
  touch().release(0, middleOf("Oval19")).stationary(1).commit();
  EXPECT_THAT(notes(), ElementsAre("off 48"));
  // Middle C's finger lifts: it rings on, as after a click, until the next note stops it.
  touch().release(1, middleOf("Oval1")).commit();
  EXPECT_THAT(notes(), IsEmpty());
  click("Oval5");
  EXPECT_THAT(notes(), ElementsAre("off 60", "on 67"));
}

TEST_F(Touching, ThreeFingersOnKeysSoundAsAChordAndNoNotePlaysTwice) {
  touch().press(0, middleOf("Rectangle1")).commit();  // C4
  touch().stationary(0).press(1, middleOf("Rectangle3")).commit();  // E4
  touch().stationary(0).stationary(1).press(2, middleOf("Rectangle6")).commit();  // G4
  EXPECT_THAT(notesPlayed(), ElementsAre("on 60", "on 64", "on 67"));

  touch()
      .release(0, middleOf("Rectangle1"))
      .release(1, middleOf("Rectangle3"))
      .release(2, middleOf("Rectangle6"))
      .commit();
  // The two notes a later one followed stop; the last rings on until the next note.
  EXPECT_THAT(notes(), UnorderedElementsAre("off 60", "off 64"));
  touch().press(3, middleOf("Rectangle1")).commit();
  touch().release(3, middleOf("Rectangle1")).commit();
  EXPECT_THAT(notes(), ElementsAre("off 67", "on 60"));
}

// The system may take the touches away (a gesture of its own) and name no finger: none of their
// notes may go on being kept from the rule, or it would sound for ever.
TEST_F(Touching, TouchesTheSystemTookAwayGoByTheRuleAsLiftedFingersDo) {
  touch().press(0, middleOf("Oval19")).commit();
  touch().stationary(0).press(1, middleOf("Oval1")).commit();
  EXPECT_THAT(notesPlayed(), ElementsAre("on 48", "on 60"));
  QTouchEvent cancel(QEvent::TouchCancel, device());
  QApplication::sendEvent(&control<QWidget>(content(), "Oval19"), &cancel);
  EXPECT_THAT(notes(), ElementsAre("off 48"));
  click("Oval5");
  EXPECT_THAT(notes(), ElementsAre("off 60", "on 67")) << "middle C was left to the rule";
}

// The pad is round for fingers as for the mouse: a finger on a corner of its square reaches
// whatever lies below (here the pad beside it), never the pad itself.
TEST_F(Touching, AFingerOnTheCornerOfAPadsSquareIsNotOnThePad) {
  auto& pad = control<QWidget>(content(), "Oval1");
  const QPoint corner = pad.mapTo(&window(), QPoint(1, 1));
  touch().press(0, corner).commit();
  touch().release(0, corner).commit();
  EXPECT_THAT(notesPlayed(), Not(Contains("on 60")));
}

}  // namespace

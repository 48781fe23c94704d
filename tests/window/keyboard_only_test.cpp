// A player without a mouse: Ctrl+I opens the instrument list, the arrows and Enter choose, Escape
// closes it, and no key played while the list is open sounds or moves a bar.
#include "instrument_fixture.h"

#include "window/controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

using ::testing::Contains;
using ::testing::IsEmpty;

namespace {

constexpr int kListShowsWithinMs = 2000;

class KeyboardOnly : public InstrumentTest {
protected:
  QComboBox& popup() { return control<QComboBox>(content(), "MusicPopupMenu"); }
  QWidget& list() { return *popup().view()->window(); }

  void openTheList() {
    takeCalls();
    type(Qt::Key_I, QStringLiteral("\t"), Qt::ControlModifier);  // Ctrl+I types a tab
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list(), kListShowsWithinMs));
  }

  // Every key a player might reach for: the arrows, which move the bars when the list is closed,
  // and keys that play notes.
  void typeWhatWouldPlay() {
    type(Qt::Key_Left);
    type(Qt::Key_Right);
    typeText(QStringLiteral("q2 "));
  }
};

TEST_F(KeyboardOnly, ChoosesAnInstrumentWithCtrlIArrowsAndEnterAndPlaysNothingMeanwhile) {
  const MusicalState before = state();
  openTheList();
  typeWhatWouldPlay();
  for (int step = 0; step < 3; ++step) {
    type(Qt::Key_Down);
  }
  EXPECT_THAT(takeCalls(), IsEmpty());
  type(Qt::Key_Return);

  ASSERT_TRUE(QTest::qWaitFor([this] { return !list().isVisible(); })) << "the list stayed open";
  EXPECT_EQ(popup().currentIndex(), 3);
  EXPECT_EQ(state().MyInstrument, 4);
  EXPECT_EQ(state().MyPitch, before.MyPitch);
  EXPECT_EQ(state().MyVelocity, before.MyVelocity);
  // The keyboard plays again, with the instrument chosen.
  takeCalls();
  typeText(QStringLiteral("x"));
  const auto calls = takeCalls();
  EXPECT_THAT(calls, Contains(PlayerCall::instrument(4)));
  EXPECT_THAT(calls, Contains(PlayerCall::on(60, before.MyVelocity)));
}

TEST_F(KeyboardOnly, EscapeClosesTheListAndKeepsTheInstrument) {
  openTheList();
  type(Qt::Key_Down);
  type(Qt::Key_Escape);

  ASSERT_TRUE(QTest::qWaitFor([this] { return !list().isVisible(); })) << "the list stayed open";
  EXPECT_EQ(popup().currentIndex(), 0);
  EXPECT_EQ(state().MyInstrument, 1);
  EXPECT_THAT(takeCalls(), IsEmpty());
  typeText(QStringLiteral("x"));
  EXPECT_THAT(takeCalls(), Contains(PlayerCall::on(60, state().MyVelocity)));
}

}  // namespace

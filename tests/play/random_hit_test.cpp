/*
 * Scripts the dice with each worked draw, clicks PushButton1 and compares the calls, pitch, last
 * note and timer interval with that row. A pad clicked beforehand gives the figure a known last
 * note to start from and a lit pad it must leave alone.
 */
#include "instrument_fixture.h"
#include "rules/worked_draws.h"

#include "play/random_hit.h"
#include "window/controls.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

using ::testing::ElementsAreArray;

namespace {

using C = PlayerCall;

class RandomHit : public InstrumentTest, public ::testing::WithParamInterface<WorkedDraw> {};

TEST_P(RandomHit, PlaysTheFigureItsDrawsChoose) {
  click("Oval9");  // lit, and LastPitch 59
  takeCalls();
  dice().script(GetParam().draws);
  click("PushButton1");

  // 59 is the last pitch left by Oval9, and 64 the velocity while no velocity control has moved.
  EXPECT_THAT(takeCalls(), ElementsAreArray(GetParam().calls(59, 64)));
  EXPECT_EQ(state().MyPitch, GetParam().pitch);
  EXPECT_EQ(state().LastPitch, GetParam().notes.back());
  EXPECT_EQ(control<QTimer>(content(), "Mytimer").interval(), GetParam().timerPeriod);
  EXPECT_EQ(litPads(), std::vector<std::string>{"Oval9"});  // no colour changes
}

INSTANTIATE_TEST_SUITE_P(WorkedDraws, RandomHit, ::testing::ValuesIn(kWorkedDraws),
                         [](const ::testing::TestParamInfo<WorkedDraw>& info) { return std::string(info.param.name); });

}  // namespace

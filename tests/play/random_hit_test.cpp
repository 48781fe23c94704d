#include "instrument_fixture.h"

#include "platform/controls.h"
#include "play/random_hit.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

using ::testing::ElementsAreArray;

namespace {

using C = PlayerCall;

struct HitCase {
  const char* name;
  std::vector<double> draws;
  std::int64_t pitch;
  std::vector<std::int64_t> notes;  // each stops the note before it
  int timerPeriod;
};

void PrintTo(const HitCase& hitCase, std::ostream* out) { *out << hitCase.name; }

class RandomHit : public InstrumentTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(RandomHit, PlaysTheFigureItsDrawsChoose) {
  click("Oval9");  // lit, and LastPitch 59
  takeCalls();
  dice().script(GetParam().draws);
  click("PushButton1");

  std::vector<PlayerCall> expected = {C::instrument(1)};
  std::int64_t last = 59;
  for (std::int64_t note : GetParam().notes) {
    expected.push_back(C::off(last));
    expected.push_back(C::on(note, 64));
    last = note;
  }
  EXPECT_THAT(takeCalls(), ElementsAreArray(expected));
  EXPECT_EQ(app().MyPitch, GetParam().pitch);
  EXPECT_EQ(app().LastPitch, last);
  EXPECT_EQ(control<QTimer>(content(), "Mytimer").interval(), GetParam().timerPeriod);
  EXPECT_EQ(litPads(), std::vector<std::string>{"Oval9"});  // no colour changes
}

INSTANTIATE_TEST_SUITE_P(
    WorkedDraws, RandomHit,
    ::testing::Values(HitCase{"TriadOnCInRootOrder", {0.0, 0.0, 0.0, 0.5, 0.5, 0.0}, 0, {60, 64, 67}, 0},
                      HitCase{"BlackKeyAnOctaveUp", {0.3, 0.4, 0.9, 0.25, 0.1, 0.8}, 12, {80}, 500},
                      HitCase{"TriadOnEAnOctaveDown", {0.3, 0.7, 0.5, 0.6, 0.3, 0.7}, -12, {59, 55, 52}, 500},
                      // Past B the triad keeps climbing the scale: G, B and the D above.
                      HitCase{"TriadOnGReachesTheDAbove", {0.6, 0.0, 0.0, 0.5, 0.5, 0.7}, 0, {67, 71, 74}, 1000},
                      HitCase{"TriadOnBInItsLastOrder", {0.9, 0.9, 0.0, 0.99, 0.9, 0.0}, 0, {77, 71, 74}, 0}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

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
    const std::int64_t third = tones[1] - tones[0];
    const std::int64_t fifth = tones[2] - tones[1];
    EXPECT_TRUE(third == 3 || third == 4) << "root " << root;
    EXPECT_TRUE(fifth == 3 || fifth == 4) << "root " << root;
  }
  EXPECT_EQ(Onpu(0, 6, 0), 0);
  EXPECT_EQ(Onpu(0, 0, 3), 0);
}

// Over many presses with a seeded real generator, the figures and octaves come in the proportions
// the draws promise: 5 single notes to 7 triads, and up, down and home octaves 1 : 1 : 3.
TEST_F(InstrumentTest, RandomHitProportionsOverManyPresses) {
  constexpr int kPresses = 6000;
  const std::uint64_t seed = 20261212;
  RecordProperty("seed", std::to_string(seed));
  StdRandomSource random(seed);
  std::map<std::int64_t, int> octaves;
  int singles = 0;
  for (int i = 0; i < kPresses; ++i) {
    takeCalls();
    randomHit(content(), random);
    const auto calls = takeCalls();
    const auto notesOn = std::ranges::count_if(calls, [](const C& c) { return c.kind == C::Kind::Note && c.second > 0; });
    singles += notesOn == 1 ? 1 : 0;
    ++octaves[app().MyPitch];
    ASSERT_TRUE(notesOn == 1 || notesOn == 3);
    ASSERT_GE(app().LastPitch, 48);
    ASSERT_LE(app().LastPitch, 84 + 12);
  }
  EXPECT_NEAR(singles / double(kPresses), 5.0 / 12, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[12] / double(kPresses), 0.2, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[-12] / double(kPresses), 0.2, 0.03) << "seed " << seed;
  EXPECT_NEAR(octaves[0] / double(kPresses), 0.6, 0.03) << "seed " << seed;
}

}  // namespace

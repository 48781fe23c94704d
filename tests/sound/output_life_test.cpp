// The output's life on its own, with time handed in: a table of what happened before, what happens
// now and when, and the state and action that follow. No thread, driver or server.
#include "sound/output_life.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using E = OutputEvent;
using S = OutputState;
using A = OutputAction;
using Clock = OutputLife::Clock;

// The table's times run forward only while this lies between 2000ms and 9000ms: one case rests at
// 1000ms + kStretch after a note at 3000ms, and others run dry at 10'000ms after a return to the
// smallest buffer at 1000ms + kStretch.
constexpr auto kStretch = OutputLife::kFirstCalmStretch;
// Some histories below write their retries as plain numbers that assume 100ms here: 100, 300, 700,
// 1500 and 2500ms are gaps of 100, 200, 400 and 800ms, then the 1000ms ceiling. A change to the
// constant means working those numbers out again.
constexpr auto kRetry = OutputLife::kFirstRetry;

// Times are offsets, so the table can be built before any clock is read; the test adds its own
// start. Events may share a time, and then their order in the vector decides.
struct Happening {
  E event;
  std::chrono::milliseconds at;  // after the start
};

// The steps returned for the events in `before` are not checked; only the answer to `now` is
// compared with `expected`.
struct Case {
  const char* name;
  std::vector<Happening> before;  // from the start, which opens
  Happening now;
  OutputStep expected;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the report
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// What each history leads to, named the way a player would tell it.
const std::vector<Happening> kOpen = {{E::Opened, 0ms}};
// The failure leaves the state Lost with a retry due at that same moment, so the first RetryDue in
// the cases built on this comes at 0ms.
const std::vector<Happening> kNoneAtStart = {{E::Failed, 0ms}};
const std::vector<Happening> kGone = {{E::Opened, 0ms}, {E::ServerGone, 1000ms}};
// Moving up takes two events: RanDry asks for the larger buffer while the state stays Open, and
// the Opened that answers makes it Larger. The calm stretch then counts from 1000ms.
const std::vector<Happening> kLarger = {{E::Opened, 0ms}, {E::RanDry, 1000ms}, {E::Opened, 1000ms}};
// Going back also takes two events: Rested, exactly one stretch after the larger buffer opened,
// asks for the smallest, and Opened completes the return. A later RanDry from here meets the
// doubled stretch.
const std::vector<Happening> kBackAtSmallest = {{E::Opened, 0ms},   {E::RanDry, 1000ms},
                                                {E::Opened, 1000ms}, {E::Rested, 1000ms + kStretch},
                                                {E::Opened, 1000ms + kStretch}};

// The history is taken by value, so the shared constants stay as they are and several cases can
// extend the same one.
std::vector<Happening> then(std::vector<Happening> history, std::vector<Happening> more) {
  history.insert(history.end(), more.begin(), more.end());
  return history;
}

// Built at program start from the histories above, which must stay defined before it in this file.
// Waits are probed at their edges: a millisecond early gives None, the exact moment gives the
// action. With kRetry at 100ms, a retry that fails at 100ms doubles the wait to 200ms, so the next
// is due at 300ms and a RetryDue at 299ms does nothing.
const Case kCases[] = {
    {"TheFirstOutputOpens", {}, {E::Opened, 0ms}, {S::Open, A::TellOpened}},
    {"NothingOpensAtTheStart", {}, {E::Failed, 0ms}, {S::Lost, A::TellNoneOpened}},
    {"AfterNoneAtTheStartItIsTriedAgainAtOnce", kNoneAtStart, {E::RetryDue, 0ms}, {S::Lost, A::Retry}},
    {"AFailedRetryWaitsBeforeTheNext", then(kNoneAtStart, {{E::RetryDue, 0ms}, {E::Failed, 0ms}}),
     {E::RetryDue, kRetry - 1ms}, {S::Lost, A::None}},
    {"TheNextRetryComesAfterTheWait", then(kNoneAtStart, {{E::RetryDue, 0ms}, {E::Failed, 0ms}}),
     {E::RetryDue, kRetry}, {S::Lost, A::Retry}},
    {"EachFailedRetryDoublesTheWait",
     then(kNoneAtStart, {{E::RetryDue, 0ms}, {E::Failed, 0ms}, {E::RetryDue, kRetry}, {E::Failed, kRetry}}),
     {E::RetryDue, kRetry + 2 * kRetry - 1ms}, {S::Lost, A::None}},
    {"TheWaitStopsGrowingAtASecond",
     then(kNoneAtStart, {{E::RetryDue, 0ms},    {E::Failed, 0ms},     {E::RetryDue, 100ms}, {E::Failed, 100ms},
                         {E::RetryDue, 300ms},  {E::Failed, 300ms},   {E::RetryDue, 700ms}, {E::Failed, 700ms},
                         {E::RetryDue, 1500ms}, {E::Failed, 1500ms}, {E::RetryDue, 2500ms}, {E::Failed, 2500ms}}),
     {E::RetryDue, 3500ms}, {S::Lost, A::Retry}},
    {"ARetryThatOpensSaysTheSoundIsBack", then(kNoneAtStart, {{E::RetryDue, 0ms}}), {E::Opened, 0ms},
     {S::Open, A::TellBack}},
    {"AServerThatWentAwayIsClosedAndTold", kOpen, {E::ServerGone, 1000ms}, {S::Lost, A::CloseGone}},
    {"AnUnheardNoteClosesTheOutputQuietly", kOpen, {E::Unheard, 1000ms}, {S::Lost, A::CloseLost}},
    {"AfterTheServerWentAwayItIsLookedForAtOnce", kGone, {E::RetryDue, 1000ms}, {S::Lost, A::Retry}},
    {"ALossAfterFailedRetriesStartsTheWaitsAnew",
     then(kOpen, {{E::Unheard, 0ms}, {E::RetryDue, 0ms}, {E::Failed, 0ms}, {E::RetryDue, 100ms}, {E::Failed, 100ms},
                  {E::RetryDue, 300ms}, {E::Opened, 300ms}, {E::ServerGone, 400ms}, {E::RetryDue, 400ms},
                  {E::Failed, 400ms}}),
     {E::RetryDue, 400ms + kRetry}, {S::Lost, A::Retry}},
    {"TheServerBackOpensTheOutputAndSaysSo", then(kGone, {{E::RetryDue, 1000ms}}), {E::Opened, 1500ms},
     {S::Open, A::TellBack}},
    {"NothingIsLostWhileNoneIsOpen", kGone, {E::Unheard, 1100ms}, {S::Lost, A::None}},
    {"NoRetryWhileAnOutputPlays", kOpen, {E::RetryDue, 1000ms}, {S::Open, A::None}},
    {"RunningDryMovesToTheLargerBuffer", kOpen, {E::RanDry, 1000ms}, {S::Open, A::MoveUp}},
    {"TheLargerBufferOpensAndIsTold", then(kOpen, {{E::RanDry, 1000ms}}), {E::Opened, 1000ms},
     {S::Larger, A::TellOpened}},
    {"ALargerBufferThatDoesNotOpenBesideClosesTheOldFirst", then(kOpen, {{E::RanDry, 1000ms}}), {E::Failed, 1000ms},
     {S::Lost, A::OpenNextLarger}},
    {"TheLargerBufferOpenedAfterTheOldClosedIsTold", then(kOpen, {{E::RanDry, 1000ms}, {E::Failed, 1000ms}}),
     {E::Opened, 1000ms}, {S::Larger, A::TellOpened}},
    // Often the server went away while the larger buffer was tried: the old output is closed without
    // the server's word being heard, so the player must be told here or never.
    {"NeitherOpensSoThePlayerIsTold", then(kOpen, {{E::RanDry, 1000ms}, {E::Failed, 1000ms}}), {E::Failed, 1000ms},
     {S::Lost, A::TellLost}},
    {"NeitherOpensSoTheDriverIsLookedForAtOnce",
     then(kOpen, {{E::RanDry, 1000ms}, {E::Failed, 1000ms}, {E::Failed, 1000ms}}), {E::RetryDue, 1000ms},
     {S::Lost, A::Retry}},
    {"RestAtTheSmallestBufferChangesNothing", kOpen, {E::Rested, 10'000ms}, {S::Open, A::None}},
    {"RestShorterThanTheCalmStretchKeepsTheLargerBuffer", kLarger, {E::Rested, 1000ms + kStretch - 1ms},
     {S::Larger, A::None}},
    {"ACalmStretchGoesBackToTheSmallest", kLarger, {E::Rested, 1000ms + kStretch}, {S::Larger, A::BackToSmallest}},
    {"ANoteStartsTheCalmStretchAnew", then(kLarger, {{E::Woke, 3000ms}}), {E::Rested, 1000ms + kStretch},
     {S::Larger, A::None}},
    {"ACalmStretchAfterTheLastNote", then(kLarger, {{E::Woke, 3000ms}}), {E::Rested, 3000ms + kStretch},
     {S::Larger, A::BackToSmallest}},
    {"TheSmallestOpensAgainAndIsTold", then(kLarger, {{E::Rested, 1000ms + kStretch}}),
     {E::Opened, 1000ms + kStretch}, {S::Open, A::TellOpened}},
    {"ASmallestThatDoesNotOpenWaitsAnotherCalmStretch",
     then(kLarger, {{E::Rested, 1000ms + kStretch}, {E::Failed, 1000ms + kStretch}}),
     {E::Rested, 1000ms + 2 * kStretch - 1ms}, {S::Larger, A::None}},
    {"RunningDryAgainAfterGoingBackDoublesTheCalmStretch",
     then(kBackAtSmallest, {{E::RanDry, 10'000ms}, {E::Opened, 10'000ms}}), {E::Rested, 10'000ms + kStretch},
     {S::Larger, A::None}},
    {"TheDoubledCalmStretchGoesBackInTheEnd",
     then(kBackAtSmallest, {{E::RanDry, 10'000ms}, {E::Opened, 10'000ms}}), {E::Rested, 10'000ms + 2 * kStretch},
     {S::Larger, A::BackToSmallest}},
    {"AServerGoneAtTheLargerBufferIsClosedAndTold", kLarger, {E::ServerGone, 2000ms}, {S::Lost, A::CloseGone}},
    {"QuittingWhileOpenCloses", kOpen, {E::Quit, 1000ms}, {S::Closed, A::Close}},
    {"QuittingWhileLookingCloses", kGone, {E::Quit, 1000ms}, {S::Closed, A::Close}},
    {"NothingHappensAfterQuitting", then(kOpen, {{E::Quit, 1000ms}}), {E::Opened, 1000ms}, {S::Closed, A::None}},
};

class OutputLifeTable : public ::testing::TestWithParam<Case> {};

TEST_P(OutputLifeTable, GoesWhereTheCaseSays) {
  const Case& c = GetParam();
  // The clock is read once, as a base for the offsets. Nothing sleeps, so a history of many
  // seconds runs at once.
  const Clock::time_point start = Clock::now();
  OutputLife life;
  // start() comes before any event and asks for the first output. A wrong answer ends the case
  // here, since the history would then begin from another state.
  ASSERT_EQ(life.start(), (OutputStep{S::Opening, A::OpenFirst}));
  for (const Happening& before : c.before) {
    life.on(before.event, start + before.at);
  }
  // on() changes the state as well as returning the step, so it is called exactly once for this
  // event.
  EXPECT_EQ(life.on(c.now.event, start + c.now.at), c.expected);
  // The stored state must agree with the one in the returned step.
  EXPECT_EQ(life.state(), c.expected.state);
}

// The case's name replaces the default index in the test's name, so each must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OutputLifeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// When the keeper's thread is to hand in a timed event: only while looking again, or at a larger
// buffer; never while an output plays at the smallest.
TEST(OutputLife, WakesOnlyWhenSomethingIsDue) {
  const Clock::time_point start = Clock::now();
  OutputLife life;
  life.start();
  life.on(E::Opened, start);
  EXPECT_FALSE(life.wakeAt().has_value()) << "woken while the output plays at its smallest buffer";
  life.on(E::RanDry, start + 1s);
  life.on(E::Opened, start + 1s);
  // At the larger buffer the wake is set by kCalmCheck, not by the calm stretch itself.
  EXPECT_EQ(life.wakeAt(), start + 1s + OutputLife::kCalmCheck);
  life.on(E::ServerGone, start + 2s);
  // Comparing the optional with a time also fails when it is empty. The first retry is due at the
  // moment of the loss, with no wait.
  EXPECT_EQ(life.wakeAt(), start + 2s);
  // The retry is handed in before its failure, as in the table; the failure is what sets the next
  // wait, counted from the time it is reported.
  life.on(E::RetryDue, start + 2s);
  life.on(E::Failed, start + 2s);
  EXPECT_EQ(life.wakeAt(), start + 2s + kRetry);
}

}  // namespace

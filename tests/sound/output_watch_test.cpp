// The watch on the output: a note the output does not take in time is reported, once. The
// deadline's passing is handed in, so each case checks the exact sequence without waiting; one case
// lets the real timer run.
#include "command_line.h"
#include "sound/output_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 200ms;

class Watch : public ::testing::Test {
protected:
  // A note started; the output takes it or not.
  void play() {
    ++started;
    watch.noteStarted();
  }
  // The deadline of the note being watched passes.
  void deadline() {
    ASSERT_TRUE(watch.watching()) << "no note was being watched";
    watch.deadlinePassed();
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  std::uint32_t started = 0;
  std::uint32_t taken = 0;
  int lost = 0;
  OutputWatch watch{[this] { return started; }, [this] { return taken; }, [this] { ++lost; }, kDeadline};
};

TEST_F(Watch, NotesTakenInTimeAreNeverLost) {
  for (int i = 0; i < 3; ++i) {
    play();
    taken = started;
    deadline();
    EXPECT_FALSE(watch.watching()) << "nothing is left to watch";
  }
  EXPECT_EQ(lost, 0);
  EXPECT_FALSE(watch.hasLost());
}

TEST_F(Watch, ANoteNotTakenIsReportedOnceHoweverMuchFollows) {
  play();
  deadline();
  EXPECT_EQ(lost, 1);
  for (int i = 0; i < 5; ++i) {
    play();
    EXPECT_FALSE(watch.watching()) << "a lost output is not watched again until it opens";
  }
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(watch.hasLost());
}

TEST_F(Watch, ANoteAfterOneThatWasHeardIsWatchedInTurn) {
  play();
  taken = started;
  play();  // while the first watch runs: not watched on its own
  deadline();
  EXPECT_EQ(lost, 0) << "the first note was taken";
  EXPECT_TRUE(watch.watching()) << "the second note is watched, though no other note follows";
  deadline();
  EXPECT_EQ(lost, 1) << "the second note was never taken";
}

TEST_F(Watch, RearmedAfterALossItReportsTheNextLoss) {
  play();
  deadline();
  ASSERT_EQ(lost, 1);
  // An output opened again and takes notes from now on.
  taken = started;
  watch.rearm();
  play();
  taken = started;
  deadline();
  EXPECT_EQ(lost, 1);
  play();
  deadline();
  EXPECT_EQ(lost, 2);
}

TEST_F(Watch, CountersThatWrapAroundStillCompare) {
  started = std::numeric_limits<std::uint32_t>::max();
  taken = started;
  play();  // wraps to 0
  taken = started;
  deadline();
  EXPECT_EQ(lost, 0);
  play();
  deadline();
  EXPECT_EQ(lost, 1);
}

TEST_F(Watch, ItsOwnTimerTellsTheLossNoSoonerThanTheDeadline) {
  QElapsedTimer since;
  since.start();
  play();
  ASSERT_TRUE(QTest::qWaitFor([this] { return lost == 1; }, 10'000));
  // A coarse timer, as the watch's is, may fire up to 5 % early, and it counts in whole
  // milliseconds (it fired after 189.x ms of a 200 ms deadline once).
  EXPECT_GE(double(since.nsecsElapsed()) / 1e6, double(kDeadline.count()) * 0.95 - 1.0);
  EXPECT_FALSE(watch.watching());
}

}  // namespace

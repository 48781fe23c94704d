// The watch on the output: a note the output does not take in time is reported, once.
#include "command_line.h"
#include "sound/output_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 200ms;
constexpr int kPastTheDeadlineMs = 300;

class Watch : public ::testing::Test {
protected:
  // A note started; the output takes it or not.
  void play() {
    ++started;
    watch.noteStarted();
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
    QTest::qWait(kPastTheDeadlineMs);
  }
  EXPECT_EQ(lost, 0);
  EXPECT_FALSE(watch.hasLost());
}

TEST_F(Watch, ANoteNotTakenIsReportedOnceHoweverMuchFollows) {
  play();
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 1);
  for (int i = 0; i < 5; ++i) {
    play();
    QTest::qWait(kDeadline.count());
  }
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(watch.hasLost());
}

TEST_F(Watch, ANoteAfterOneThatWasHeardIsWatchedInTurn) {
  play();
  taken = started;
  play();  // while the first watch runs: not watched on its own
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 0) << "the first note was taken";
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 1) << "the second note was never taken";
}

TEST_F(Watch, RearmedAfterALossItReportsTheNextLoss) {
  play();
  QTest::qWait(kPastTheDeadlineMs);
  ASSERT_EQ(lost, 1);
  // An output opened again and takes notes from now on.
  taken = started;
  watch.rearm();
  play();
  taken = started;
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 1);
  play();
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 2);
}

TEST_F(Watch, CountersThatWrapAroundStillCompare) {
  started = std::numeric_limits<std::uint32_t>::max();
  taken = started;
  play();  // wraps to 0
  taken = started;
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 0);
  play();
  QTest::qWait(kPastTheDeadlineMs);
  EXPECT_EQ(lost, 1);
}

}  // namespace

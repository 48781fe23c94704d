// A thread waited for only so long.
#include "threads/bounded_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(BoundedThread, AThreadThatFinishesInTimeIsWaitedFor) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  {
    BoundedThread thread([ran] {
      std::this_thread::sleep_for(50ms);
      *ran = true;
    });
    EXPECT_TRUE(thread.waitAtMost(2s));
    EXPECT_FALSE(thread.waitAtMost(1ms)) << "the first limit given holds";
  }
  // Leaving the block does the waiting: the flag is set here only if the destructor outlasts the
  // 50 ms sleep, which is well within the 2 s limit.
  EXPECT_TRUE(*ran);
}

TEST(BoundedThread, AStuckThreadIsLeftBehindAtTheDeadline) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  const auto start = Clock::now();
  {
    // The lambda holds its own share of the flag, so a thread still running after the test returns
    // reads live memory.
    BoundedThread thread([release] {
      while (!*release) {
        std::this_thread::sleep_for(1ms);
      }
    });
    thread.waitAtMost(100ms);
  }
  const auto waited = Clock::now() - start;
  *release = true;  // the thread left behind ends on its own
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 1s);
}

}  // namespace

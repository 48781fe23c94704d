// Real-time scheduling given to the threads a library started: only the new ones of that name.
#include "threads/thread_priority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

constexpr int kPriority = 10;

// A thread of the given name that waits until told to end, and tells its id.
class NamedThread {
public:
  explicit NamedThread(const char* name) {
    std::promise<pid_t> started;
    // The future is taken first because the promise is moved into the thread on the next
    // statement.
    id_ = started.get_future();
    thread_ = std::thread([this, name, started = std::move(started)]() mutable {
      // Named before the id is handed over, so whoever holds the id finds the name in place. Linux
      // allows 15 characters; "zumori-client" has 13.
      pthread_setname_np(pthread_self(), name);
      started.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
      end_.get_future().wait();
    });
    // Blocks until the thread has reported, so a constructed object always stands for a running
    // thread.
    tid_ = id_.get();
  }
  ~NamedThread() {
    // Must come before the join, which would otherwise wait for ever.
    end_.set_value();
    thread_.join();
  }
  // The running thread holds this object's address, so the object can't be copied elsewhere.
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;

  pid_t id() const { return tid_; }

private:
  std::future<pid_t> id_;
  std::promise<void> end_;
  std::thread thread_;
  pid_t tid_ = 0;
};

bool realTimeAllowed() {
  // Trying it on a throwaway thread leaves the test's own scheduling as it was.
  NamedThread probe("zumori-probe");
  const sched_param parameters{.sched_priority = kPriority};
  return sched_setscheduler(probe.id(), SCHED_FIFO, &parameters) == 0;
}

TEST(ThreadPriority, ListsTheThreadsOfThisProcess) {
  const NamedThread thread("zumori-listed");
  const auto threads = threadsOfThisProcess();
  EXPECT_TRUE(threads.contains(static_cast<pid_t>(syscall(SYS_gettid))));
  EXPECT_TRUE(threads.contains(thread.id()));
}

TEST(ThreadPriority, MakesRealTimeOnlyTheNewThreadsOfTheName) {
  if (!realTimeAllowed()) {
    GTEST_SKIP() << "this system grants no real-time scheduling";
  }
  const NamedThread older("zumori-client");
  // The snapshot's place matters: older is in it, the two threads made next are not. Only newer is
  // both new and of the right name, hence the count of 1.
  const auto before = threadsOfThisProcess();
  const NamedThread newer("zumori-client");
  const NamedThread otherName("zumori-other");

  EXPECT_EQ(makeRealTime(before, "zumori-client", kPriority), 1);
  EXPECT_EQ(sched_getscheduler(newer.id()), SCHED_FIFO);
  sched_param given{};
  ASSERT_EQ(sched_getparam(newer.id(), &given), 0);
  EXPECT_EQ(given.sched_priority, kPriority);
  EXPECT_EQ(sched_getscheduler(older.id()), SCHED_OTHER);
  EXPECT_EQ(sched_getscheduler(otherName.id()), SCHED_OTHER);
}

}  // namespace

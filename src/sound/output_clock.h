#pragma once
// The time an output's keeper lives by: the steady clock's, unless it is moved on. A test of the
// retries after a lost output, or of the calm stretch that brings the small buffer back, moves it on
// instead of waiting those seconds out, and waits for the keeper to have gone back to sleep to know
// that what fell due has been done.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class OutputClock {
public:
  using Clock = std::chrono::steady_clock;

  OutputClock() = default;
  OutputClock(const OutputClock&) = delete;
  OutputClock& operator=(const OutputClock&) = delete;

  Clock::time_point now() const { return Clock::now() + Clock::duration(ahead_.load()); }

  // Moves the clock on: whoever waits by it until a time now past wakes.
  void moveOn(Clock::duration by);
  // How many times a waiter has gone to sleep by this clock. It grows after moveOn() only once the
  // waiter has done what fell due and found nothing more to do.
  std::uint64_t sleeps() const { return sleeps_.load(); }
  // How many waiters sleep by this clock now. None after moveOn() once each is on its way to what
  // fell due, which may then keep it busy (a retry on a server that stopped answering).
  int asleep() const { return asleep_.load(); }

  // A waiter is a condition variable and the mutex it is waited on with; moveOn() wakes it. Joined
  // for the waiter's life, and never while holding its mutex.
  void join(std::condition_variable& changed, std::mutex& mutex);
  void leave(std::condition_variable& changed);

  // Waits on `changed`, `lock` held, until told() or, when given, `until` on this clock, whichever
  // comes first. Returns told(). The waiter must have joined.
  template <typename Told>
  bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 std::optional<Clock::time_point> until, Told told) {
    while (!told()) {
      if (until && now() >= *until) {
        return false;
      }
      ++sleeps_;
      ++asleep_;
      if (until) {
        // In the steady clock's own time, so that the wait sleeps exactly as long unless moved on.
        changed.wait_until(lock, *until - Clock::duration(ahead_.load()));
      } else {
        changed.wait(lock);
      }
      --asleep_;
    }
    return true;
  }

private:
  struct Waiter {
    std::condition_variable* changed;
    std::mutex* mutex;
  };

  std::atomic<Clock::rep> ahead_{0};
  std::atomic<std::uint64_t> sleeps_{0};
  std::atomic<int> asleep_{0};
  std::mutex waitersMutex_;  // taken before a waiter's own, never after
  std::vector<Waiter> waiters_;
};

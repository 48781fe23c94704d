#include "sound/output_clock.h"

void OutputClock::moveOn(Clock::duration by) {
  ahead_ += by.count();
  const std::lock_guard waiters(waitersMutex_);
  for (const Waiter& waiter : waiters_) {
    // Taking the waiter's mutex first keeps the wake-up from falling between its look at the time
    // and its wait.
    { const std::lock_guard lock(*waiter.mutex); }
    waiter.changed->notify_all();
  }
}

void OutputClock::join(std::condition_variable& changed, std::mutex& mutex) {
  const std::lock_guard lock(waitersMutex_);
  waiters_.push_back({&changed, &mutex});
}

void OutputClock::leave(std::condition_variable& changed) {
  const std::lock_guard lock(waitersMutex_);
  std::erase_if(waiters_, [&changed](const Waiter& waiter) { return waiter.changed == &changed; });
}

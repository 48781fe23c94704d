#pragma once
// A thread its owner waits for only so long: still busy at the deadline (a driver or a disk that
// does not answer), it is left to finish, or not, on its own, keeping alive whatever it uses.
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

class BoundedThread {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit BoundedThread(std::function<void()> body);
  // Waits for the thread until the deadline given (not at all when none was), then joins it if it
  // has finished and leaves it behind if not.
  ~BoundedThread();
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;

  // Sets how long the destructor waits: from now, limit. True the first time, false once set.
  bool waitAtMost(std::chrono::milliseconds limit);

private:
  std::future<void> finished_;
  std::thread thread_;
  std::optional<Deadline> deadline_;
};

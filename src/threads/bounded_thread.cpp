/*
 * The body runs on its own thread and fulfils a promise once it returns. The destructor waits on
 * the matching future, because std::thread has no timed join, then joins or detaches.
 */
#include "threads/bounded_thread.h"

#include <utility>

BoundedThread::BoundedThread(std::function<void()> body) {
  std::promise<void> finished;
  finished_ = finished.get_future();
  thread_ = std::thread([body = std::move(body), finished = std::move(finished)]() mutable {
    body();
    finished.set_value();
  });
}

BoundedThread::~BoundedThread() {
  // With no deadline set, the current time turns the wait into a mere check.
  const Deadline deadline = deadline_.value_or(std::chrono::steady_clock::now());
  if (finished_.wait_until(deadline) == std::future_status::ready) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool BoundedThread::waitAtMost(std::chrono::milliseconds limit) {
  if (deadline_) {
    return false;
  }
  deadline_ = std::chrono::steady_clock::now() + limit;
  return true;
}

#pragma once
// A queue of fixed size between exactly two threads, one that adds and one that takes, neither of
// which ever waits for the other: the user-interface thread hands work to a loader through it.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

template <typename Job, std::size_t Capacity>
class JobQueue {
public:
  // The adding thread's; false when the queue is full.
  bool push(const Job& job) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) {
      return false;
    }
    jobs_[tail % Capacity] = job;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // The taking thread's.
  std::optional<Job> pop() {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
      return std::nullopt;
    }
    Job job = jobs_[head % Capacity];
    head_.store(head + 1, std::memory_order_release);
    return job;
  }
  // The taking thread's: the next job, left in the queue; nothing when it is empty.
  std::optional<Job> peek() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
      return std::nullopt;
    }
    return jobs_[head % Capacity];
  }

private:
  std::array<Job, Capacity> jobs_{};
  std::atomic<std::size_t> head_ = 0;  // written by the taking thread only
  std::atomic<std::size_t> tail_ = 0;  // written by the adding thread only
};

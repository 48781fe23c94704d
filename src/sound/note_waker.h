#pragma once
// A thread that answers each wake-up of the notes (a note started, or the output closing): the
// outputs that pause while nothing sounds start again on it.
#include "sound/resting_render.h"

#include <atomic>
#include <functional>
#include <thread>

class NoteWaker {
public:
  // answer runs on the waker's thread, once at the start and once after each wake-up, until the
  // waker ends.
  NoteWaker(NoteCount& notes, std::function<void()> answer);
  // Returns once answer has run for the last time.
  ~NoteWaker();
  NoteWaker(const NoteWaker&) = delete;
  NoteWaker& operator=(const NoteWaker&) = delete;

private:
  NoteCount& notes_;
  std::function<void()> answer_;
  std::atomic<bool> ending_ = false;
  std::thread thread_;
};

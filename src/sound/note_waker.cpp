#include "sound/note_waker.h"

#include <utility>

NoteWaker::NoteWaker(NoteCount& notes, std::function<void()> answer) : notes_(notes), answer_(std::move(answer)) {
  thread_ = std::thread([this] {
    while (true) {
      // Read before answering: a wake-up during the answer is answered again.
      const std::uint32_t seen = notes_.wakeups();
      if (ending_) {
        return;
      }
      answer_();
      notes_.waitForWakeup(seen);
    }
  });
}

NoteWaker::~NoteWaker() {
  ending_ = true;
  notes_.wake();
  thread_.join();
}

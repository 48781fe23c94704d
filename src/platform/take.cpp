/*
 * Keeps the latest notes and program changes in a ring of fixed capacity, each stamped by the
 * clock. Held events start at first_ and run for size_ slots, wrapping at the end. captured_
 * counts every event recorded and clear() leaves it alone, so a copy from recording() can later be
 * matched to the ring by clearThrough().
 */
#include "platform/take.h"

#include <algorithm>

namespace {

constexpr std::int64_t kHighestNote = 127;
constexpr std::int64_t kLoudest = 127;
constexpr std::int64_t kFirstProgram = 1;
constexpr std::int64_t kLastProgram = 128;

}  // namespace

std::chrono::microseconds steadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Take::Take(TakeClock clock, std::size_t capacity)
    : clock_(clock), capacity_(capacity), ring_(std::make_unique_for_overwrite<TakeEvent[]>(capacity)) {}

void Take::setInstrument(std::int64_t program) {
  // The synthesiser ignores programs outside General MIDI's, and every note sets the instrument
  // again: only a real change is worth an event.
  if (program < kFirstProgram || program > kLastProgram || program == program_) {
    return;
  }
  program_ = static_cast<std::uint8_t>(program);
  record(TakeEventKind::Program, program_, 0);
}

void Take::playNote(std::int64_t note, std::int64_t velocity) {
  if (note < 0 || note > kHighestNote) {
    return;
  }
  const auto key = static_cast<std::uint8_t>(note);
  if (velocity <= 0) {
    sounding_.reset(key);
    record(TakeEventKind::NoteOff, key, 0);
    return;
  }
  // The loud end of the velocity bar goes past MIDI's range; the synthesiser plays it at 127.
  sounding_.set(key);
  ++notesStarted_;
  record(TakeEventKind::NoteOn, key, static_cast<std::uint8_t>(velocity > kLoudest ? kLoudest : velocity));
}

void Take::record(TakeEventKind kind, std::uint8_t value, std::uint8_t velocity) {
  // When the ring is full this is the oldest event's slot, so dropOldest() must read it before it
  // is overwritten. With capacity 4, first_ 1 and size_ 4, slot is 5 - 4 = 1.
  std::size_t slot = first_ + size_;
  if (slot >= capacity_) {
    slot -= capacity_;
  }
  if (size_ == capacity_) {
    // Full: the oldest event makes room.
    dropOldest();
    ++dropped_;
  }
  ring_[slot] = TakeEvent{clock_(), kind, value, velocity};
  ++size_;
  ++captured_;
}

void Take::dropOldest() {
  const TakeEvent& oldest = ring_[first_];
  if (oldest.kind == TakeEventKind::Program) {
    // A dropped program change becomes the instrument the remaining events start with.
    programAtStart_ = oldest.value;
  } else if (oldest.kind == TakeEventKind::NoteOn) {
    --notesStarted_;
  }
  first_ = first_ + 1 == capacity_ ? 0 : first_ + 1;
  --size_;
}

void Take::clear() {
  first_ = 0;
  size_ = 0;
  dropped_ = 0;
  notesStarted_ = 0;
  programAtStart_ = program_;
}

void Take::clearThrough(const TakeRecording& saved) {
  // The running number of the oldest event held. With 10 captured and 4 held it is 6; a copy taken
  // through 8 drops two events and keeps the newer two.
  const std::uint64_t keptFrom = captured_ - size_;
  for (std::uint64_t saving = saved.through > keptFrom ? saved.through - keptFrom : 0; saving > 0 && size_ > 0;
       --saving) {
    dropOldest();
  }
  dropped_ = 0;
}

TakeRecording Take::recording() const {
  TakeRecording copy;
  copy.events.reserve(size_);
  // With capacity 8, first_ 6 and 5 events, slots 6 and 7 come first, then 0 to 2.
  const std::size_t untilWrap = std::min(size_, capacity_ - first_);
  copy.events.insert(copy.events.end(), ring_.get() + first_, ring_.get() + first_ + untilWrap);
  copy.events.insert(copy.events.end(), ring_.get(), ring_.get() + (size_ - untilWrap));
  copy.programAtStart = programAtStart_;
  copy.dropped = dropped_;
  copy.end = clock_();
  copy.through = captured_;
  return copy;
}

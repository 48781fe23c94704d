/*
 * Keeps the take as a ring of packed 64-bit events in memory mapped from the system. setInstrument
 * and playNote check their input and pass it to record, which stamps it with the clock and appends
 * it, pushing out the oldest event when the ring is full. Dropping an event folds its effect into
 * the state at the take's start, and clearThrough removes a saved part by the same path. Nothing
 * here locks, so calls that change the take must not overlap each other or recording.
 */
#include "take/take.h"

#include <sys/mman.h>

#include <new>

namespace {

constexpr std::int64_t kHighestNote = 127;
constexpr std::int64_t kLoudest = 127;
constexpr std::int64_t kFirstProgram = 1;
constexpr std::int64_t kLastProgram = 128;

// A kept event in 64 bits: microseconds since the first event in the low 48 (nine years), then the
// kind, the note or program less one, and the velocity.
constexpr int kTimeBits = 48;
constexpr int kKindShift = kTimeBits;
constexpr int kValueShift = kKindShift + 2;
constexpr int kVelocityShift = kValueShift + 7;
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << kTimeBits) - 1;
constexpr std::uint64_t kKindMask = 0x3;
constexpr std::uint64_t kSevenBits = 0x7F;

}  // namespace

std::chrono::microseconds steadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

std::uint64_t* mapRing(std::size_t bytes) {
  void* ring = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (ring == MAP_FAILED) {
    throw std::bad_alloc();
  }
  return static_cast<std::uint64_t*>(ring);
}

}  // namespace

void Take::Unmap::operator()(std::uint64_t* ring) const { ::munmap(ring, bytes); }

Take::Take(TakeClock clock, std::size_t capacity)
    : clock_(clock), capacity_(capacity),
      ring_(mapRing(capacity * kBytesPerEvent), Unmap{capacity * kBytesPerEvent}) {}

std::uint64_t Take::pack(std::chrono::microseconds since, TakeEventKind kind, std::uint8_t value,
                         std::uint8_t velocity) {
  // Programs 1..128 are kept as 0..127, like notes.
  const std::uint64_t seven = kind == TakeEventKind::Program ? value - 1u : value;
  // The fields fill the word exactly: time in bits 0 to 47, kind in 48 and 49, value in 50 to 56,
  // velocity in 57 to 63. Value and velocity must stay below 128: they are not masked here, and a
  // larger value would spill into the next field or off the top.
  return (std::uint64_t(since.count()) & kTimeMask) | std::uint64_t(kind) << kKindShift | seven << kValueShift |
         std::uint64_t(velocity) << kVelocityShift;
}

TakeEvent Take::unpack(std::uint64_t packed) const {
  const auto kind = TakeEventKind((packed >> kKindShift) & kKindMask);
  const auto seven = std::uint8_t((packed >> kValueShift) & kSevenBits);
  return {*epoch_ + std::chrono::microseconds(packed & kTimeMask), kind,
          std::uint8_t(kind == TakeEventKind::Program ? seven + 1 : seven),
          std::uint8_t((packed >> kVelocityShift) & kSevenBits)};
}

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
  // Found before any drop, which leaves it valid: in a full ring of 4 with first_ at 1, 1 + 4
  // wraps to slot 1, the very one dropOldest frees.
  std::size_t slot = first_ + size_;
  if (slot >= capacity_) {
    slot -= capacity_;
  }
  if (size_ == capacity_) {
    // Full: the oldest event makes room.
    dropOldest();
    ++dropped_;
  }
  const std::chrono::microseconds now = clock_();
  // Set once and not reset by clear or clearThrough, as events still in the ring are timed from
  // it.
  if (!epoch_) {
    epoch_ = now;
  }
  ring_[slot] = pack(now - *epoch_, kind, value, velocity);
  ++size_;
  ++captured_;
}

// Needs at least one kept event: it reads the slot at first_, and size_ is unsigned.
void Take::dropOldest() {
  const TakeEvent oldest = unpack(ring_[first_]);
  if (oldest.kind == TakeEventKind::Program) {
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
  // Counts the events already gone, on the same running count as saved.through. With 10 captured
  // and 4 kept, 6 are gone, so a copy made through 8 drops 2 more; a copy made through 6 or less
  // drops none.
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
  for (std::size_t i = 0, slot = first_; i < size_; ++i, slot = slot + 1 == capacity_ ? 0 : slot + 1) {
    copy.events.push_back(unpack(ring_[slot]));
  }
  copy.programAtStart = programAtStart_;
  copy.dropped = dropped_;
  copy.end = clock_();
  copy.through = captured_;
  return copy;
}

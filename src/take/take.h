#pragma once
// The take: every program change, note-on and note-off the synthesiser got, with the time it got
// it, kept since ZUMORI started or since the last save, so that what was played can be saved.
// Capturing a note neither allocates nor locks; the oldest events make room once the take is full.
#include "core/note_player.h"

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class TakeEventKind : std::uint8_t { Program, NoteOn, NoteOff };

struct TakeEvent {
  std::chrono::microseconds time;  // on the monotonic clock
  TakeEventKind kind;
  std::uint8_t value;     // General MIDI program 1..128, or the note 0..127
  std::uint8_t velocity;  // 1..127 for a note-on, 0 otherwise
  friend bool operator==(const TakeEvent&, const TakeEvent&) = default;
};

inline constexpr std::size_t kMidiNotes = 128;
using SoundingNotes = std::bitset<kMidiNotes>;

// A take as it stood at one moment: a copy, so that it can be saved or rendered on another thread
// while playing goes on.
struct TakeRecording {
  std::vector<TakeEvent> events;  // oldest first
  std::uint8_t programAtStart = 1;  // the instrument in force before the first event
  std::uint64_t dropped = 0;        // the oldest events let go because the take outgrew its memory
  std::chrono::microseconds end{};  // when the copy was made: notes still sounding stop here
  std::uint64_t through = 0;        // how many events the take had captured in all, when copied
};

// The clock a take reads: the monotonic clock, or a test's own.
using TakeClock = std::chrono::microseconds (*)();
std::chrono::microseconds steadyMicroseconds();

class Take : public NotePlayer {
public:
  // A little over a million events: hours of busy playing, in 8 MiB that are only touched as the
  // take fills them.
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  // What one kept event takes: its time, kind, note or program and velocity packed in 64 bits.
  static constexpr std::size_t kBytesPerEvent = sizeof(std::uint64_t);

  explicit Take(TakeClock clock = steadyMicroseconds, std::size_t capacity = kCapacity);

  // The listener's side, on the user-interface thread: what the synthesiser gets, as it gets it.
  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;

  // Starts a new take, after a save; the instrument in force stays the new take's first.
  void clear();
  // Starts a new take after saving the copy saved: what was played since the copy was made stays.
  void clearThrough(const TakeRecording& saved);

  TakeRecording recording() const;
  // True once the take holds a note-on: there is something to save.
  bool hasNotes() const { return notesStarted_ > 0; }
  std::size_t size() const { return size_; }
  std::uint64_t dropped() const { return dropped_; }
  std::uint8_t programAtStart() const { return programAtStart_; }
  // The notes sounding now, whichever take started them.
  const SoundingNotes& sounding() const { return sounding_; }

private:
  void record(TakeEventKind kind, std::uint8_t value, std::uint8_t velocity);
  // Lets go of the oldest event; what it did still holds at the take's new start.
  void dropOldest();

  TakeClock clock_;
  std::size_t capacity_;
  static std::uint64_t pack(std::chrono::microseconds since, TakeEventKind kind, std::uint8_t value,
                            std::uint8_t velocity);
  TakeEvent unpack(std::uint64_t packed) const;

  // Mapped straight from the system rather than from the heap, so that its pages are fresh and
  // only become memory as events fill them, however the heap was used before.
  struct Unmap {
    std::size_t bytes;
    void operator()(std::uint64_t* ring) const;
  };
  std::unique_ptr<std::uint64_t[], Unmap> ring_;
  std::optional<std::chrono::microseconds> epoch_;  // the first event's time: events count from it
  std::size_t first_ = 0;  // the oldest event
  std::size_t size_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t captured_ = 0;  // events ever captured, whichever take they belong to
  std::uint64_t notesStarted_ = 0;  // note-ons among the kept events
  std::uint8_t program_ = 1;        // the instrument in force now
  std::uint8_t programAtStart_ = 1;
  SoundingNotes sounding_;
};

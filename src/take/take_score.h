#pragma once
// A take made ready to be heard again: it begins at its first note with the instrument then in
// force, keeps the silences between notes, and ends every note it started. What the MIDI file
// and the audio render both write.
#include "take/take.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct ScoreEvent {
  std::chrono::microseconds time;  // from the first note
  TakeEventKind kind;
  std::uint8_t value;     // program 1..128, or note 0..127
  std::uint8_t velocity;  // 1..127 for a note-on, 0 otherwise
  friend bool operator==(const ScoreEvent&, const ScoreEvent&) = default;
};

// Empty when the take started no note. Note-offs of notes started before the take are left out,
// as are instrument changes that no later note plays with; notes still sounding at the copy's end
// stop there.
std::vector<ScoreEvent> arrangeTake(const TakeRecording& take);

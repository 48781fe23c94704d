/*
 * Turns a recorded take into a score whose times count from its first note-on; a take without one
 * gives an empty score. A single pass copies the notes, holds a program choice back until a note
 * needs it and drops note-offs for notes not sounding. A closing loop then ends whatever still
 * sounds.
 */
#include "platform/take_score.h"

#include <algorithm>

std::vector<ScoreEvent> arrangeTake(const TakeRecording& take) {
  std::vector<ScoreEvent> score;
  const auto firstNote = std::ranges::find(take.events, TakeEventKind::NoteOn, &TakeEvent::kind);
  if (firstNote == take.events.end()) {
    return score;
  }
  const std::chrono::microseconds start = firstNote->time;
  // A program chosen before the first note is clamped: chosen at 3 s, with the first note at 5 s,
  // it lands at 0 instead of -2 s.
  const auto since = [start](std::chrono::microseconds time) { return std::max(time - start, std::chrono::microseconds{0}); };

  // The instrument is written only when a note is about to play with it, at the time it was chosen.
  std::uint8_t written = 0;  // no program yet
  TakeEvent chosen{start, TakeEventKind::Program, take.programAtStart, 0};
  SoundingNotes sounding;
  // The worst case: one entry per event (a program counts under the event that chose it), the
  // starting program, and a closing note-off per note.
  score.reserve(take.events.size() + kMidiNotes + 1);
  for (auto event = take.events.begin(); event != take.events.end(); ++event) {
    switch (event->kind) {
    case TakeEventKind::Program:
      chosen = *event;
      break;
    case TakeEventKind::NoteOn:
      if (event < firstNote) {
        break;
      }
      if (chosen.value != written) {
        score.push_back({since(chosen.time), TakeEventKind::Program, chosen.value, 0});
        written = chosen.value;
      }
      score.push_back({since(event->time), TakeEventKind::NoteOn, event->value, event->velocity});
      sounding.set(event->value);
      break;
    case TakeEventKind::NoteOff:
      if (sounding.test(event->value)) {
        score.push_back({since(event->time), TakeEventKind::NoteOff, event->value, 0});
        sounding.reset(event->value);
      }
      break;
    }
  }
  // back() has an entry to read, because the first note-on has been pushed by now.
  const std::chrono::microseconds end = std::max(since(take.end), score.back().time);
  for (std::size_t note = 0; note < kMidiNotes; ++note) {
    if (sounding.test(note)) {
      score.push_back({end, TakeEventKind::NoteOff, static_cast<std::uint8_t>(note), 0});
    }
  }
  return score;
}

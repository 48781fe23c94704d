/*
 * Walks the take once from its first note-on. The last program change before that note becomes an
 * event at time zero, later events are shifted by the note's time, and a set of sounding notes
 * decides which note-offs are kept. Two steps finish the score: program changes after the last
 * note-on are erased, and notes still in the set get a note-off at the end.
 */
#include "take/take_score.h"

#include <algorithm>

std::vector<ScoreEvent> arrangeTake(const TakeRecording& take) {
  std::vector<ScoreEvent> score;
  const auto firstNote = std::ranges::find(take.events, TakeEventKind::NoteOn, &TakeEvent::kind);
  if (firstNote == take.events.end()) {
    return score;
  }
  const std::chrono::microseconds start = firstNote->time;
  const auto since = [start](std::chrono::microseconds time) { return time - start; };

  // Changes before the first note only say which instrument it plays with.
  std::uint8_t program = take.programAtStart;
  for (auto event = take.events.begin(); event != firstNote; ++event) {
    if (event->kind == TakeEventKind::Program) {
      program = event->value;
    }
  }
  score.reserve(std::size_t(take.events.end() - firstNote) + kMidiNotes + 1);
  score.push_back({{}, TakeEventKind::Program, program, 0});
  SoundingNotes sounding;
  std::size_t lastNoteOn = 0;
  for (auto event = firstNote; event != take.events.end(); ++event) {
    switch (event->kind) {
    case TakeEventKind::Program:
      if (event->value != program) {
        score.push_back({since(event->time), TakeEventKind::Program, event->value, 0});
        program = event->value;
      }
      break;
    case TakeEventKind::NoteOn:
      lastNoteOn = score.size();
      score.push_back({since(event->time), TakeEventKind::NoteOn, event->value, event->velocity});
      // One bit per note: a note struck twice without a stop between them is ended by a single
      // note-off.
      sounding.set(event->value);
      break;
    case TakeEventKind::NoteOff:
      // A note started before the take began, or stopped twice, has nothing to stop here.
      if (sounding.test(event->value)) {
        score.push_back({since(event->time), TakeEventKind::NoteOff, event->value, 0});
        sounding.reset(event->value);
      }
      break;
    }
  }
  // Instruments chosen after the last note would only be heard by notes that never came.
  const auto afterLastNote = score.begin() + std::ptrdiff_t(lastNoteOn) + 1;
  // With the last note-on at index 3, a program at 4 goes, while a note-off at 5 stays and moves
  // down to 4.
  score.erase(std::remove_if(afterLastNote, score.end(),
                             [](const ScoreEvent& event) { return event.kind == TakeEventKind::Program; }),
              score.end());
  // Taking the later time keeps the score in time order: with the last event at 5 s and the take's
  // end at 4 s, held notes stop at 5 s. The opening program event is never erased, so back() is
  // valid.
  const std::chrono::microseconds end = std::max(since(take.end), score.back().time);
  for (std::size_t note = 0; note < kMidiNotes; ++note) {
    if (sounding.test(note)) {
      score.push_back({end, TakeEventKind::NoteOff, static_cast<std::uint8_t>(note), 0});
    }
  }
  return score;
}

#pragma once
// What the take tests share: a clock they set by hand, a take played from a script of timed
// actions, and FluidSynth's own MIDI file player as the independent reader of what was written.
#include "platform/take.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

// The time a take reads while a test plays it.
struct HandClock {
  static inline std::chrono::microseconds now{0};
  static std::chrono::microseconds read() { return now; }
};

// One thing a player does at a given time: a program change, a note-on or note-off, or a save
// (which starts a new take).
struct TakeAction {
  enum class Kind { Program, Note, Save };
  std::int64_t at;  // microseconds on the hand clock
  Kind kind;
  std::int64_t value;
  std::int64_t velocity;

  static TakeAction program(std::int64_t at, std::int64_t program) { return {at, Kind::Program, program, 0}; }
  static TakeAction on(std::int64_t at, std::int64_t note, std::int64_t velocity) { return {at, Kind::Note, note, velocity}; }
  static TakeAction off(std::int64_t at, std::int64_t note) { return {at, Kind::Note, note, 0}; }
  static TakeAction save(std::int64_t at) { return {at, Kind::Save, 0, 0}; }
};

std::ostream& operator<<(std::ostream& out, const TakeEvent& event);

// Plays the actions into take on the hand clock, then sets the clock to end.
void playInto(Take& take, const std::vector<TakeAction>& actions, std::int64_t end);

// MIDI's message types, as a file player hands them on.
inline constexpr int kMidiNoteOff = 0x80;
inline constexpr int kMidiNoteOn = 0x90;
inline constexpr int kMidiProgramChange = 0xC0;

// An event as a MIDI file player sends it to the synthesiser.
struct HeardEvent {
  double milliseconds;  // from the start of playing
  int type;             // one of the above
  int channel;
  int first;   // key, or program 0..127
  int second;  // velocity; 0 for a program change
};
std::ostream& operator<<(std::ostream& out, const HeardEvent& event);

// Plays the file through FluidSynth's MIDI file player, timed by the samples it renders, and
// records every event it sends, with the time it sent it. speed above 1 plays faster (up to 100),
// for long files whose timing is not in question.
struct PlayedFile {
  std::vector<HeardEvent> events;
  int microsecondsPerQuarter = 0;  // the tempo the player read; 0 when none
};
PlayedFile playThroughFluidSynth(const QString& path, double speed = 1.0);

#pragma once
// A note player that only remembers what it was asked to do, in order: the eyes of the tests.
#include "core/note_player.h"

#include <functional>
#include <ostream>
#include <vector>

struct PlayerCall {
  enum class Kind { Instrument, Note, Control, PitchBend };
  Kind kind;
  std::int64_t first;   // program, note, controller or bend
  std::int64_t second;  // velocity or controller value; 0 otherwise

  static PlayerCall instrument(std::int64_t program) { return {Kind::Instrument, program, 0}; }
  static PlayerCall on(std::int64_t note, std::int64_t velocity) { return {Kind::Note, note, velocity}; }
  static PlayerCall off(std::int64_t note) { return {Kind::Note, note, 0}; }
  static PlayerCall control(int controller, int value) { return {Kind::Control, controller, value}; }
  static PlayerCall bend(int value) { return {Kind::PitchBend, value, 0}; }
  friend bool operator==(const PlayerCall&, const PlayerCall&) = default;
};

std::ostream& operator<<(std::ostream& out, const PlayerCall& call);

class RecordingPlayer : public NotePlayer {
public:
  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;
  void controlChange(int controller, int value) override;
  void pitchBend(int value) override;

  std::vector<PlayerCall> calls;
  // Runs after each call is recorded: lets a test look at the window at the very moment a note
  // starts, such as a pad that is lit only around its note-on.
  std::function<void(const PlayerCall&)> onCall;

private:
  void record(const PlayerCall& call);
};

#pragma once
// A note player that only remembers what it was asked to do, in order: the eyes of the tests.
#include "platform/note_player.h"

#include <functional>
#include <ostream>
#include <vector>

struct PlayerCall {
  enum class Kind { Instrument, Note };
  Kind kind;
  std::int64_t first;   // program, or note
  std::int64_t second;  // velocity; 0 for a program change

  static PlayerCall instrument(std::int64_t program) { return {Kind::Instrument, program, 0}; }
  static PlayerCall on(std::int64_t note, std::int64_t velocity) { return {Kind::Note, note, velocity}; }
  static PlayerCall off(std::int64_t note) { return {Kind::Note, note, 0}; }
  friend bool operator==(const PlayerCall&, const PlayerCall&) = default;
};

std::ostream& operator<<(std::ostream& out, const PlayerCall& call);

class RecordingPlayer : public NotePlayer {
  Q_OBJECT
public:
  using NotePlayer::NotePlayer;
  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;

  std::vector<PlayerCall> calls;
  // Runs after each call is recorded: lets a test look at the window at the very moment a note
  // starts, such as a pad that is lit only around its note-on.
  std::function<void(const PlayerCall&)> onCall;

private:
  void record(const PlayerCall& call);
};

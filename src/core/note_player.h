#pragma once
// The General MIDI note player every note goes through: choose a program, start and stop notes.
// Everything that hears the instrument's notes (the synthesiser, MIDI out, the take) is one.
#include <cstdint>

class NotePlayer {
public:
  virtual ~NotePlayer() = default;

  // General MIDI program number, 1..128, for the notes started from now on.
  virtual void setInstrument(std::int64_t program) = 0;
  // Starts the note; velocity 0 stops it. Values are taken as given: what a player does with
  // numbers outside MIDI's range is its own business, and it must never fail on them.
  virtual void playNote(std::int64_t note, std::int64_t velocity) = 0;
  // A MIDI keyboard's other messages, for the synthesiser; listeners without a use for them let them go.
  virtual void controlChange(int /*controller*/, int /*value*/) {}
  virtual void pitchBend(int /*value*/) {}  // 0..16383, 8192 is the centre
};

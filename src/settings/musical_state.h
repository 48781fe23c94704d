#pragma once
// The instrument's musical state: instrument, transposition, velocity and the last note started.
// The Instrument owns it; everyone else reads it.
#include <cstdint>

struct MusicalState {
  std::int64_t MyInstrument = 0;  // General MIDI program handed to the player before each note
  std::int64_t MyPitch = 0;       // transposition in semitones, added to every base note
  std::int64_t MyVelocity = 0;    // velocity of every note-on
  std::int64_t LastPitch = 0;     // the last note started; every note-off goes to it
};

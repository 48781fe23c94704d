#pragma once
// The instrument's musical state: instrument, transposition, velocity and the last note started.
// It lives in the application object; every handler reaches it through musicalState().
#include <cstdint>

struct MusicalState {
  std::int64_t MyInstrument = 0;  // General MIDI program handed to the player before each note
  std::int64_t MyPitch = 0;       // transposition in semitones, added to every base note
  std::int64_t MyVelocity = 0;    // velocity of every note-on
  std::int64_t LastPitch = 0;     // the last note started; every note-off goes to it
};

// The registered application object's state. Throws Failure when no application object is
// registered or it is not the instrument's own.
MusicalState& musicalState();

#pragma once
// The name a musician, and a screen reader, gives a MIDI note: "C4" for 60, "C♯4" for 61.
#include "settings/notes.h"

#include <array>
#include <cstdint>
#include <string>

inline std::string noteName(std::int64_t note) {
  static constexpr std::array<const char*, kOctave> kNames = {"C",  "C♯", "D",  "D♯", "E",  "F",
                                                             "F♯", "G",  "G♯", "A",  "A♯", "B"};
  // Floor division, so that notes below 0 keep counting down octaves instead of folding back.
  const std::int64_t octave = (note >= 0 ? note : note - (kOctave - 1)) / kOctave;
  // MIDI's octave numbers start at -1: note 0 is C-1, so middle C (60) is C4.
  return std::string(kNames[pitchClass(note)]) + std::to_string(octave - 1);
}

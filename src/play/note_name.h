#pragma once
// The name a musician, and a screen reader, gives a MIDI note: "C4" for 60, "C♯4" for 61.
#include <QString>

#include <array>
#include <cstdint>

inline QString noteName(std::int64_t note) {
  constexpr std::int64_t kPitchClasses = 12;
  static constexpr std::array<const char*, kPitchClasses> kNames = {"C",  "C♯", "D",  "D♯", "E",  "F",
                                                                    "F♯", "G",  "G♯", "A",  "A♯", "B"};
  // Floor division, so that notes below 0 keep counting down octaves instead of folding back.
  const std::int64_t octave = (note >= 0 ? note : note - (kPitchClasses - 1)) / kPitchClasses;
  const std::int64_t pitchClass = note - octave * kPitchClasses;
  // MIDI's octave numbers start at -1: note 0 is C-1, so middle C (60) is C4.
  return QString::fromUtf8(kNames[static_cast<std::size_t>(pitchClass)]) + QString::number(octave - 1);
}

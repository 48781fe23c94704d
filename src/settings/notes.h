#pragma once
// What a note number means: 60 is middle C, twelve semitones make an octave, and a note's pitch
// class is the note modulo 12, 0 being C. Declared once, here.
#include <cstddef>
#include <cstdint>

inline constexpr std::int64_t kMiddleC = 60;
inline constexpr std::int64_t kOctave = 12;  // semitones, and so also the number of pitch classes

// 0 for C .. 11 for B; notes below 0 wrap the same way.
constexpr std::size_t pitchClass(std::int64_t note) {
  return static_cast<std::size_t>(((note % kOctave) + kOctave) % kOctave);
}

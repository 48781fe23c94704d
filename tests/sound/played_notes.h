#pragma once
// The notes and instruments the tests play, and the rate they render at: one definition for every
// test file, as each test program's files are built together.
#include "sound/synthesiser.h"

inline constexpr int kRate = Synthesiser::kSampleRate;
inline constexpr int kA4 = 69;
inline constexpr double kA4Hz = 440.0;
// Numbered as the popup numbers them.
inline constexpr int kPiano = 1;
inline constexpr int kViolin = 41;
inline constexpr int kClarinet = 72;  // sounds for as long as the key is held

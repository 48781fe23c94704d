#include "play/colours.h"

#include <array>

namespace {

enum Row { C, D, E, F, G, A, B, Sharp };

// One row per natural and one shared by all five sharps.
const std::array<PadColours, 8> kColours = {{
    /* C */ {QColor(255, 128, 128), QColor(255, 0, 0)},
    /* D */ {QColor(255, 192, 255), QColor(255, 128, 192)},
    /* E */ {QColor(128, 0, 255), QColor(160, 32, 255)},
    /* F */ {QColor(0, 128, 128), QColor(0, 192, 192)},
    /* G */ {QColor(128, 128, 255), QColor(192, 192, 255)},
    /* A */ {QColor(0, 64, 128), QColor(0, 96, 160)},
    /* B */ {QColor(0, 0, 128), QColor(0, 0, 255)},
    /* C♯ D♯ F♯ G♯ A♯ */ {QColor(255, 255, 128), QColor(255, 255, 64)},
}};

constexpr std::array<Row, 12> kRowOfPitchClass = {C, Sharp, D, Sharp, E, F, Sharp, G, Sharp, A, Sharp, B};

std::size_t pitchClass(std::int64_t note) {
  constexpr std::int64_t kPitchClasses = 12;
  return static_cast<std::size_t>(((note % kPitchClasses) + kPitchClasses) % kPitchClasses);
}

}  // namespace

bool isSharp(std::int64_t note) { return kRowOfPitchClass[pitchClass(note)] == Sharp; }

const PadColours& coloursOf(std::int64_t note) { return kColours[kRowOfPitchClass[pitchClass(note)]]; }

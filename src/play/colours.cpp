#include "play/colours.h"

#include "settings/notes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

enum Row { C, D, E, F, G, A, B, Sharp };

// One row per natural and one shared by all five sharps.
constexpr std::array<PadColours, 8> kColours = {{
    /* C */ {{255, 128, 128}, {255, 0, 0}},
    /* D */ {{255, 192, 255}, {255, 128, 192}},
    /* E */ {{128, 0, 255}, {160, 32, 255}},
    /* F */ {{0, 128, 128}, {0, 192, 192}},
    /* G */ {{128, 128, 255}, {192, 192, 255}},
    /* A */ {{0, 64, 128}, {0, 96, 160}},
    /* B */ {{0, 0, 128}, {0, 0, 255}},
    /* C♯ D♯ F♯ G♯ A♯ */ {{255, 255, 128}, {255, 255, 64}},
}};

constexpr std::array<Row, kOctave> kRowOfPitchClass = {C, Sharp, D, Sharp, E, F, Sharp, G, Sharp, A, Sharp, B};

}  // namespace

bool isSharp(std::int64_t note) { return kRowOfPitchClass[pitchClass(note)] == Sharp; }

const PadColours& coloursOf(std::int64_t note) { return kColours[kRowOfPitchClass[pitchClass(note)]]; }

namespace {

// The relative luminance of an sRGB colour: each channel taken back to linear light, then weighed
// by how bright the eye finds it.
double luminance(Rgb colour) {
  const auto linear = [](std::uint8_t channel) {
    const double value = channel / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

}  // namespace

double contrastRatio(Rgb first, Rgb second) {
  const double one = luminance(first);
  const double other = luminance(second);
  return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

Rgb readableTextOn(Rgb fill) {
  constexpr Rgb kBlack{0, 0, 0};
  constexpr Rgb kWhite{255, 255, 255};
  return contrastRatio(kBlack, fill) >= contrastRatio(kWhite, fill) ? kBlack : kWhite;
}

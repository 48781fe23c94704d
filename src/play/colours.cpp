#include "play/colours.h"

#include "settings/notes.h"

#include <array>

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

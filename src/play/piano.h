#pragma once
// The piano strip: 40 keys from C3 to C♯6 that play their notes and touch no pad.
#include <array>
#include <cstdint>
#include <string_view>

struct PianoKey {
  std::string_view name;
  std::int64_t baseNote;
};

// In order of base note, which is also left to right. Three keys share D♯5: Rectangle19 and
// Rectangle20 lie over Rectangle21's place.
inline constexpr std::array<PianoKey, 40> kPianoKeys = {{
    {"Rectangle22", 48}, {"Rectangle44", 49}, {"Rectangle41", 50}, {"Rectangle45", 51},
    {"Rectangle42", 52}, {"Rectangle30", 53}, {"Rectangle35", 54}, {"Rectangle32", 55},
    {"Rectangle36", 56}, {"Rectangle31", 57}, {"Rectangle14", 58}, {"Rectangle33", 59},
    {"Rectangle1", 60},  {"Rectangle9", 61},  {"Rectangle2", 62},  {"Rectangle10", 63},
    {"Rectangle3", 64},  {"Rectangle4", 65},  {"Rectangle11", 66}, {"Rectangle6", 67},
    {"Rectangle12", 68}, {"Rectangle5", 69},  {"Rectangle13", 70}, {"Rectangle7", 71},
    {"Rectangle8", 72},  {"Rectangle18", 73}, {"Rectangle15", 74}, {"Rectangle21", 75},
    {"Rectangle19", 75}, {"Rectangle20", 75}, {"Rectangle16", 76}, {"Rectangle17", 77},
    {"Rectangle39", 78}, {"Rectangle23", 79}, {"Rectangle25", 80}, {"Rectangle24", 81},
    {"Rectangle38", 82}, {"Rectangle26", 83}, {"Rectangle27", 84}, {"Rectangle40", 85},
}};

bool isBlackKey(const PianoKey& key);
const PianoKey& pianoKeyNamed(std::string_view name);  // throws Failure for an unknown name

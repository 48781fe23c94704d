#pragma once
// The pad field: 37 round pads, one per chromatic note from C3 to C6, and what pressing one does.
#include <array>
#include <cstdint>
#include <string_view>

struct Pad {
  std::string_view name;
  std::int64_t baseNote;
};

// In order of base note, 48 (C3) to 84 (C6).
inline constexpr std::array<Pad, 37> kPads = {{
    {"Oval19", 48},      {"miniOval111", 49}, {"Oval18", 50},     {"miniOval211", 51},
    {"Oval17", 52},      {"Oval16", 53},      {"miniOval311", 54}, {"Oval14", 55},
    {"miniOval411", 56}, {"Oval10", 57},      {"miniOval511", 58}, {"Oval9", 59},
    {"Oval1", 60},       {"miniOval1", 61},   {"Oval2", 62},      {"miniOval2", 63},
    {"Oval3", 64},       {"Oval4", 65},       {"miniOval3", 66},  {"Oval5", 67},
    {"miniOval4", 68},   {"Oval6", 69},       {"miniOval5", 70},  {"Oval7", 71},
    {"Oval8", 72},       {"miniOval11", 73},  {"Oval11", 74},     {"miniOval21", 75},
    {"Oval12", 76},      {"Oval13", 77},      {"miniOval31", 78}, {"Oval15", 79},
    {"miniOval41", 80},  {"Oval20", 81},      {"miniOval51", 82}, {"Oval21", 83},
    {"Oval22", 84},
}};

// The middle octave, in the order a trigger puts it back to rest: naturals, then sharps.
inline constexpr std::array<std::string_view, 13> kCentreGroup = {
    "Oval1", "Oval2", "Oval3", "Oval4", "Oval5", "Oval6", "Oval7",
    "Oval8", "miniOval1", "miniOval2", "miniOval3", "miniOval4", "miniOval5",
};

enum class PadSet {
  Centre,        // restored by every trigger
  OuterNatural,  // stays lit once pressed
  OuterSharp,    // flashes around its note and ends at rest
};

PadSet padSet(const Pad& pad);
const Pad& padNamed(std::string_view name);  // throws Failure for an unknown name
// The pad whose base note is note; none outside C3..C6.
const Pad* padOfNote(std::int64_t note);
// The pad's row in kPads.
std::size_t padIndex(const Pad& pad);

#pragma once
// The 128 General MIDI instruments of the popup and the rule from list position to instrument
// number.
#include <array>
#include <cstdint>
#include <string_view>

// The popup's items in list order, names as the instrument has always shown them (typos included).
// The position chooses the sound, not the name: 39 and 63 both read "Synth Bass 1".
extern const std::array<std::string_view, 128> kInstrumentNames;

constexpr std::int64_t instrumentFor(std::int64_t listIndex) { return listIndex + 1; }

// The popup's list index of an instrument number.
constexpr std::int64_t listIndexOf(std::int64_t instrument) { return instrument - 1; }

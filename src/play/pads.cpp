/*
 * Looks pads up in kPads by name, note or address, and sorts them into sets by base note alone.
 */
#include "play/pads.h"

#include "core/handler_guard.h"
#include "play/colours.h"
#include "settings/notes.h"

#include <algorithm>
#include <string>

namespace {
// The middle octave, C4 to C5.
constexpr std::int64_t kCentreLowest = kMiddleC;
// Inclusive, 60 + 12 = 72, so both Cs belong to the centre.
constexpr std::int64_t kCentreHighest = kMiddleC + kOctave;
}  // namespace

PadSet padSet(const Pad& pad) {
  if (pad.baseNote >= kCentreLowest && pad.baseNote <= kCentreHighest) {
    return PadSet::Centre;
  }
  return isSharp(pad.baseNote) ? PadSet::OuterSharp : PadSet::OuterNatural;
}

const Pad& padNamed(std::string_view name) {
  const auto* found = std::ranges::find(kPads, name, &Pad::name);
  if (found == kPads.end()) {
    throw Failure("no pad called " + std::string(name));
  }
  return *found;
}

// Works only while kPads has one pad per semitone in rising order: note 60 gives row 60 - 48 = 12,
// Oval1.
const Pad* padOfNote(std::int64_t note) {
  const std::int64_t row = note - kPads.front().baseNote;
  return row >= 0 && row < std::ssize(kPads) ? &kPads[static_cast<std::size_t>(row)] : nullptr;
}

// pad must be an element of kPads itself, not a copy, because the row comes from its address.
std::size_t padIndex(const Pad& pad) { return static_cast<std::size_t>(&pad - kPads.data()); }

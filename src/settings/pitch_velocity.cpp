/*
 * Looks up a control's range by identifier or name, and turns control values into semitones or a
 * velocity.
 */
#include "settings/pitch_velocity.h"

#include "core/handler_guard.h"
#include "settings/notes.h"

#include <algorithm>
#include <string>

namespace {
constexpr std::int64_t kPitchLowest = 1;
constexpr std::int64_t kPitchHighest = 9;
constexpr std::int64_t kPitchMiddle = 5;
constexpr std::int64_t kVelocityBase = 160;
constexpr std::int64_t kVelocityStep = 6;
}  // namespace

const SliderRange& sliderRange(SettingControl control) {
  // Relies on every SettingControl having a row in the table.
  return *std::ranges::find(kSliderRanges, control, &SliderRange::control);
}

const SliderRange& sliderRange(std::string_view name) {
  const auto* found = std::ranges::find(kSliderRanges, name, &SliderRange::name);
  if (found == kSliderRanges.end()) {
    throw Failure("no range for control " + std::string(name));
  }
  return *found;
}

std::optional<std::int64_t> pitchFor(std::int64_t value) {
  if (value < kPitchLowest || value > kPitchHighest) {
    return std::nullopt;
  }
  // Value 5 gives 0, 1 gives -48 and 9 gives 48.
  return kOctave * (value - kPitchMiddle);
}

// Value 8 gives 160 - 48 = 112, and 20 gives 40; nothing is clamped.
std::int64_t velocityFor(std::int64_t value) { return kVelocityBase - kVelocityStep * value; }

#include "settings/pitch_velocity.h"

#include "platform/handler_guard.h"
#include "settings/musical_state.h"

#include <string>

namespace {
constexpr std::int64_t kPitchLowest = 1;
constexpr std::int64_t kPitchHighest = 9;
constexpr std::int64_t kPitchMiddle = 5;
constexpr std::int64_t kOctave = 12;
constexpr std::int64_t kVelocityBase = 160;
constexpr std::int64_t kVelocityStep = 6;
}  // namespace

const SliderRange& sliderRange(std::string_view control) {
  for (const SliderRange& range : kSliderRanges) {
    if (range.control == control) {
      return range;
    }
  }
  throw Failure("no range for control " + std::string(control));
}

std::optional<std::int64_t> pitchFor(std::int64_t value) {
  if (value < kPitchLowest || value > kPitchHighest) {
    return std::nullopt;
  }
  return kOctave * (value - kPitchMiddle);
}

std::int64_t velocityFor(std::int64_t value) { return kVelocityBase - kVelocityStep * value; }

void pitchValueChanged(const QAbstractSlider& control) {
  if (const auto pitch = pitchFor(control.value())) {
    musicalState().MyPitch = *pitch;
  }
}

void velocityValueChanged(const QAbstractSlider& control) {
  musicalState().MyVelocity = velocityFor(control.value());
}

void velocityOpen() { musicalState().MyVelocity = kStartVelocity; }

#pragma once
// Transposition and velocity: their four controls with their ranges, and the mappings from a
// control's value to the setting it decides.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The two visible bars the mouse drags and the two hidden sliders the arrow keys step. A bar and
// the slider of the same setting do not mirror each other: whichever moved last decides.
enum class SettingControl { PitchBar, VeclotityBar, PitchSlider, VelocitySlider };

enum class Setting { Pitch, Velocity };

struct SliderRange {
  SettingControl control;
  std::string_view name;
  Setting setting;
  int minimum;
  int maximum;
  int initial;
  int lineStep;
  int pageStep;
};

inline constexpr std::array kSliderRanges = {
    SliderRange{SettingControl::PitchBar, "PitchBar", Setting::Pitch, 1, 9, 5, 1, 20},
    SliderRange{SettingControl::VeclotityBar, "VeclotityBar", Setting::Velocity, 1, 20, 8, 1, 20},
    SliderRange{SettingControl::PitchSlider, "PitchSlider", Setting::Pitch, 1, 9, 5, 1, 20},
    SliderRange{SettingControl::VelocitySlider, "VelocitySlider", Setting::Velocity, 1, 20, 8, 1, 10},
};

// The range of a control; throws Failure for a name not in the table.
const SliderRange& sliderRange(SettingControl control);
const SliderRange& sliderRange(std::string_view name);

inline constexpr std::int64_t kStartVelocity = 64;

// One octave per step around the middle value 5; values outside 1..9 give no transposition at all.
std::optional<std::int64_t> pitchFor(std::int64_t value);
// Smaller values are louder; values 1 to 5 go past MIDI's 127 and are kept as they are.
std::int64_t velocityFor(std::int64_t value);

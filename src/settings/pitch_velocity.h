#pragma once
// Transposition and velocity: the ranges of their four controls, the mappings from a control's
// value, and the handlers of the controls' events.
#include <QAbstractSlider>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct SliderRange {
  std::string_view control;
  int minimum;
  int maximum;
  int initial;
  int lineStep;
  int pageStep;
};

inline constexpr std::array kSliderRanges = {
    SliderRange{"PitchBar", 1, 9, 5, 1, 20},
    SliderRange{"VeclotityBar", 1, 20, 8, 1, 20},
    SliderRange{"PitchSlider", 1, 9, 5, 1, 20},
    SliderRange{"VelocitySlider", 1, 20, 8, 1, 10},
};

// The range of the named control; throws Failure for a name not in the table.
const SliderRange& sliderRange(std::string_view control);

inline constexpr std::int64_t kStartVelocity = 64;

// One octave per step around the middle value 5; values outside 1..9 give no transposition at all.
std::optional<std::int64_t> pitchFor(std::int64_t value);
// Smaller values are louder; values 1 to 5 go past MIDI's 127 and are kept as they are.
std::int64_t velocityFor(std::int64_t value);

// PitchSlider_ValueChanged and PitchBar_ValueChanged.
void pitchValueChanged(const QAbstractSlider& control);
// VelocitySlider_ValueChanged and VeclotityBar_ValueChanged.
void velocityValueChanged(const QAbstractSlider& control);
// VelocitySlider_Open and VeclotityBar_Open: the velocity in force at start, whatever the controls show.
void velocityOpen();

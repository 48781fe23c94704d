#pragma once
// Computer-keyboard play: two piano rows of character keys, space to stop, arrows to step the
// hidden transposition and velocity sliders.
#include "settings/pitch_velocity.h"

#include <array>
#include <cstdint>
#include <string_view>

enum class StopsFirst { No, Yes };

struct KeyboardKey {
  char32_t code;  // the first character of the key's text
  std::int64_t baseNote;
  std::string_view pad;  // lit in its highlight colour
  StopsFirst stopsFirst;  // only u and 2 stop the last note; the others let notes overlap
};

inline constexpr std::array<KeyboardKey, 35> kKeyboardKeys = {{
    // Lower row: B3 to E5.
    {U'z', 59, "Oval9", StopsFirst::No},
    {U'x', 60, "Oval1", StopsFirst::No},
    {U'd', 61, "miniOval1", StopsFirst::No},
    {U'c', 62, "Oval2", StopsFirst::No},
    {U'f', 63, "miniOval2", StopsFirst::No},
    {U'v', 64, "Oval3", StopsFirst::No},
    {U'b', 65, "Oval4", StopsFirst::No},
    {U'h', 66, "miniOval3", StopsFirst::No},
    {U'n', 67, "Oval5", StopsFirst::No},
    {U'j', 68, "miniOval4", StopsFirst::No},
    {U'm', 69, "Oval6", StopsFirst::No},
    {U'k', 70, "miniOval5", StopsFirst::No},
    {U',', 71, "Oval7", StopsFirst::No},
    {U'.', 72, "Oval8", StopsFirst::No},
    {U';', 73, "miniOval1", StopsFirst::No},
    {U'/', 74, "Oval11", StopsFirst::No},
    {U']', 75, "miniOval2", StopsFirst::No},
    {U'\u00DB', 76, "Oval12", StopsFirst::No},
    // Upper row: C5 to E6, lighting the centre pad of the same pitch class.
    {U'q', 72, "Oval1", StopsFirst::No},
    {U'2', 73, "miniOval1", StopsFirst::Yes},
    {U'w', 74, "Oval2", StopsFirst::No},
    {U'3', 75, "miniOval2", StopsFirst::No},
    {U'e', 76, "Oval3", StopsFirst::No},
    {U'r', 77, "Oval4", StopsFirst::No},
    {U'5', 78, "miniOval3", StopsFirst::No},
    {U't', 79, "Oval5", StopsFirst::No},
    {U'6', 80, "miniOval4", StopsFirst::No},
    {U'y', 81, "Oval6", StopsFirst::No},
    {U'7', 82, "miniOval5", StopsFirst::No},
    {U'u', 83, "Oval7", StopsFirst::Yes},
    {U'i', 84, "Oval8", StopsFirst::No},
    {U'9', 85, "miniOval1", StopsFirst::No},
    {U'o', 86, "Oval2", StopsFirst::No},
    {U'0', 87, "miniOval2", StopsFirst::No},
    {U'p', 88, "Oval3", StopsFirst::No},
}};

struct ArrowKey {
  char32_t code;
  SettingControl slider;
  int step;  // on the velocity slider a smaller value is louder, so up steps down
};

inline constexpr std::array<ArrowKey, 4> kArrowKeys = {{
    {28, SettingControl::PitchSlider, -1},    // left
    {29, SettingControl::PitchSlider, +1},    // right
    {30, SettingControl::VelocitySlider, -1}, // up
    {31, SettingControl::VelocitySlider, +1}, // down
}};

inline constexpr char32_t kSpaceKey = 32;

#pragma once
// Computer-keyboard play: two piano rows of character keys, space to stop, arrows to step the
// hidden transposition and velocity sliders.
#include "core/named_choice.h"
#include "settings/pitch_velocity.h"

#include <array>
#include <cstdint>
#include <string_view>

enum class StopsFirst { No, Yes };

// Where a key sits: Linux's code for the key in that place (the same on every layout, as printed
// for a US keyboard). X11 and Wayland hand it over as the native scan code, 8 higher.
using KeyPlace = int;
inline constexpr KeyPlace kNoPlace = 0;  // no key at all
// The key a US keyboard lacks right of /, which Japanese and Brazilian keyboards have: by place it
// ends the lower row, as Û does by letters.
inline constexpr KeyPlace kPlaceRightOfSlash = 89;
inline constexpr int kNativeScanCodeOffset = 8;

struct KeyboardKey {
  char32_t code;  // the first character of the key's text
  KeyPlace place;  // where a US keyboard has the key that types code (Û: right of /)
  std::int64_t baseNote;
  std::string_view pad;  // lit in its highlight colour
  StopsFirst stopsFirst;  // only u and 2 stop the last note; the others let notes overlap
};

inline constexpr std::array<KeyboardKey, 35> kKeyboardKeys = {{
    // Lower row: B3 to E5.
    {U'z', 44, 59, "Oval9", StopsFirst::No},
    {U'x', 45, 60, "Oval1", StopsFirst::No},
    {U'd', 32, 61, "miniOval1", StopsFirst::No},
    {U'c', 46, 62, "Oval2", StopsFirst::No},
    {U'f', 33, 63, "miniOval2", StopsFirst::No},
    {U'v', 47, 64, "Oval3", StopsFirst::No},
    {U'b', 48, 65, "Oval4", StopsFirst::No},
    {U'h', 35, 66, "miniOval3", StopsFirst::No},
    {U'n', 49, 67, "Oval5", StopsFirst::No},
    {U'j', 36, 68, "miniOval4", StopsFirst::No},
    {U'm', 50, 69, "Oval6", StopsFirst::No},
    {U'k', 37, 70, "miniOval5", StopsFirst::No},
    {U',', 51, 71, "Oval7", StopsFirst::No},
    {U'.', 52, 72, "Oval8", StopsFirst::No},
    {U';', 39, 73, "miniOval1", StopsFirst::No},
    {U'/', 53, 74, "Oval11", StopsFirst::No},
    {U']', 27, 75, "miniOval2", StopsFirst::No},
    {U'\u00DB', kPlaceRightOfSlash, 76, "Oval12", StopsFirst::No},
    // Upper row: C5 to E6, lighting the centre pad of the same pitch class.
    {U'q', 16, 72, "Oval1", StopsFirst::No},
    {U'2', 3, 73, "miniOval1", StopsFirst::Yes},
    {U'w', 17, 74, "Oval2", StopsFirst::No},
    {U'3', 4, 75, "miniOval2", StopsFirst::No},
    {U'e', 18, 76, "Oval3", StopsFirst::No},
    {U'r', 19, 77, "Oval4", StopsFirst::No},
    {U'5', 6, 78, "miniOval3", StopsFirst::No},
    {U't', 20, 79, "Oval5", StopsFirst::No},
    {U'6', 7, 80, "miniOval4", StopsFirst::No},
    {U'y', 21, 81, "Oval6", StopsFirst::No},
    {U'7', 8, 82, "miniOval5", StopsFirst::No},
    {U'u', 22, 83, "Oval7", StopsFirst::Yes},
    {U'i', 23, 84, "Oval8", StopsFirst::No},
    {U'9', 10, 85, "miniOval1", StopsFirst::No},
    {U'o', 24, 86, "Oval2", StopsFirst::No},
    {U'0', 11, 87, "miniOval2", StopsFirst::No},
    {U'p', 25, 88, "Oval3", StopsFirst::No},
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

// How the two piano rows are found on the computer keyboard: by the characters the keys type (the
// keys printed z, x, d...), or by where the keys are, so that the rows keep the piano's shape on any
// layout (AZERTY, QWERTZ, Dvorak...) as they have it on a US keyboard.
enum class KeysPlay { ByLetters, ByPlace };

inline constexpr std::array<NamedChoice<KeysPlay>, 2> kKeysPlayNames{{
    {KeysPlay::ByLetters, "letters"},
    {KeysPlay::ByPlace, "place"},
}};

// The character the US keyboard's key at place types, for the table above; 0 for any other place.
constexpr char32_t keyAtPlace(KeyPlace place) {
  if (place == kNoPlace) {
    return 0;
  }
  for (const KeyboardKey& key : kKeyboardKeys) {
    if (key.place == place) {
      return key.code;
    }
  }
  return 0;
}

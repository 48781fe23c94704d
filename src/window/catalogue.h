#pragma once
// The window's design: every control's kind, name and place, in creation order. A control
// created later lies above those before it and takes the mouse where they overlap.
#include <array>
#include <string_view>

enum class ControlKind { Oval, Rectangle, Slider, ScrollBar, PopupMenu, PushButton, TextField, Timer, NotePlayer };

struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  int left = 0;  // window coordinates, even for a key placed inside another key
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view inside = {};  // the key this key is placed in, if any
};

inline constexpr int kWindowWidth = 1050;
inline constexpr int kWindowHeight = 500;

extern const std::array<ControlSpec, 86> kCatalogue;

// Tab order among the controls that can take focus.
inline constexpr std::array<std::string_view, 4> kTabOrder = {"MusicPopupMenu", "PushButton1", "VeclotityBar", "PitchBar"};

#pragma once
// A small model of the instrument's rules, written afresh from its design tables and kept apart
// from the code it checks: which control a point hits, what each press, key, bar, popup choice
// and random hit sends to the note player, and which pads are lit at every call.
#include "core/recording_player.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace storm {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

inline constexpr int kPadCount = 37;
// Pad colours in order of base note, C3 (48) first.
using PadColours = std::array<Rgb, kPadCount>;

std::string_view padName(int pad);  // pad by its place in base-note order
int padBaseNote(int pad);

// One call the note player received, with the pads as they were at that moment.
struct Step {
  PlayerCall call;
  PadColours pads;
  friend bool operator==(const Step&, const Step&) = default;
};

// What a point of the content area can reach. Which control lies on top is the creation order's
// business; a pad's rim is drawn by the toolkit's rasteriser, so a point within a pixel of it may
// go either way and both outcomes are allowed.
struct Target {
  enum class Kind { Nothing, Pad, Key, Popup, Button, PitchBar, VelocityBar };
  Kind kind = Kind::Nothing;
  int index = 0;           // the pad (base-note order) or key (catalogue order)
  std::string_view name;   // the control's name, for messages
  friend bool operator==(const Target&, const Target&) = default;
};
// Every target the point may reach, the most likely first. Never empty.
std::vector<Target> targetsAt(int x, int y);

// Everything of the instrument that a player can notice, or that decides what later input does.
struct State {
  std::int64_t MyInstrument = 1;
  std::int64_t MyPitch = 0;
  std::int64_t MyVelocity = 64;
  std::int64_t LastPitch = 0;
  int pitchSlider = 5;
  int velocitySlider = 8;
  int pitchBar = 5;
  int velocityBar = 8;
  int popupIndex = 0;
  int timerPeriod = 1000;
  PadColours pads = restingPads();

  static PadColours restingPads();
  friend bool operator==(const State&, const State&) = default;
};
std::ostream& operator<<(std::ostream& out, const State& state);

// Draws of the random source for one press of the random-hit button.
using Dice = std::array<double, 6>;

// The rules, acting on a copy of the state and writing down every call they make.
class Rules {
public:
  explicit Rules(State state) : state_(state) {}

  void pressPad(int pad);
  void pressKey(int key);
  // The key-down event with the code of the key text's first character.
  void keyDown(char32_t code);
  void randomHit(const Dice& dice);
  void popupChose(int index);
  // A scroll bar now shows value; nothing happens unless it moved.
  void pitchBarShows(int value);
  void velocityBarShows(int value);
  // Where an arrow key steps a hidden slider past its end, the toolkit may keep the value in range
  // or not; the handlers are defined for both.
  void allowSlidersBeyondRange() { slidersClamp_ = false; }

  const State& state() const { return state_; }
  const std::vector<Step>& steps() const { return steps_; }

private:
  void call(PlayerCall playerCall);
  void trigger(std::int64_t baseNote, bool restore, std::optional<int> highlight, bool noteOff, std::optional<int> flash);
  void restoreCentreGroup();
  void stepSlider(int& value, int minimum, int maximum, int by);
  void pitchValue(int value);
  void velocityValue(int value);

  State state_;
  std::vector<Step> steps_;
  bool slidersClamp_ = true;
};

// The key-down code of a key press: the arrows as 28 to 31, any other key as the first character
// of its text (both halves of a surrogate pair), and 0 when there is no text.
char32_t keyCodeOf(int qtKey, const QString& text);

}  // namespace storm

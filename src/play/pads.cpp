#include "play/pads.h"

#include "platform/controls.h"
#include "platform/note_player.h"
#include "play/colours.h"
#include "play/trigger.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::int64_t kCentreLowest = 60;
constexpr std::int64_t kCentreHighest = 72;
constexpr std::int64_t kMiddleC = 60;

// The two C♯ pads outside the middle octave stop middle C before they play, whatever sounds.
constexpr std::array<std::string_view, 2> kPadsStoppingMiddleC = {"miniOval111", "miniOval11"};

}  // namespace

PadSet padSet(const Pad& pad) {
  if (pad.baseNote >= kCentreLowest && pad.baseNote <= kCentreHighest) {
    return PadSet::Centre;
  }
  return isSharp(pad.baseNote) ? PadSet::OuterSharp : PadSet::OuterNatural;
}

const Pad& padNamed(std::string_view name) {
  const auto* found = std::find_if(kPads.begin(), kPads.end(), [name](const Pad& pad) { return pad.name == name; });
  if (found == kPads.end()) {
    throw Failure("no pad called " + std::string(name));
  }
  return *found;
}

bool padMouseDown(QWidget& window, const Pad& pad) {
  if (std::ranges::find(kPadsStoppingMiddleC, pad.name) != kPadsStoppingMiddleC.end()) {
    control<NotePlayer>(window, "NotePlayer1").playNote(kMiddleC, 0);
  }
  if (padSet(pad) == PadSet::OuterSharp) {
    trigger(window, {.baseNote = pad.baseNote, .restore = Restore::CentreGroup, .flash = &pad});
  } else {
    trigger(window, {.baseNote = pad.baseNote, .restore = Restore::CentreGroup, .highlight = &pad});
  }
  return false;
}

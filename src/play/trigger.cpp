/*
 * Plays one note on the window's controls: the Trigger's fields switch the optional steps on, and
 * the musical state supplies instrument, pitch shift and velocity. Successive calls are linked
 * through LastPitch, which one call leaves for the next one's note-off.
 */
#include "play/trigger.h"

#include "platform/controls.h"
#include "platform/note_player.h"
#include "play/colours.h"
#include "play/pads.h"
#include "settings/musical_state.h"

#include <algorithm>
#include <array>

namespace {
NotePlayer& notePlayer(QWidget& window) { return control<NotePlayer>(window, "NotePlayer1"); }

void paint(QWidget& window, const Pad& pad, const QColor& colour) {
  control<Oval>(window, pad.name).setFillColor(colour);
}
}  // namespace

void restoreCentreGroup(QWidget& window) {
  // Looked up by name on the first call only; later calls reuse the pointers.
  static const auto centreGroup = [] {
    std::array<const Pad*, kCentreGroup.size()> pads{};
    std::ranges::transform(kCentreGroup, pads.begin(), [](std::string_view name) { return &padNamed(name); });
    return pads;
  }();
  for (const Pad* pad : centreGroup) {
    paint(window, *pad, coloursOf(pad->baseNote).rest);
  }
}

void trigger(QWidget& window, const Trigger& how) {
  notePlayer(window).setInstrument(musicalState().MyInstrument);
  if (how.restore == Restore::CentreGroup) {
    restoreCentreGroup(window);
  }
  if (how.noteOff == NoteOff::Send) {
    notePlayer(window).playNote(musicalState().LastPitch, 0);
  }
  if (how.flash != nullptr) {
    paint(window, *how.flash, coloursOf(how.flash->baseNote).highlight);
  }
  const std::int64_t note = how.baseNote + musicalState().MyPitch;
  const std::int64_t velocity = musicalState().MyVelocity;
  notePlayer(window).playNote(note, velocity);
  if (how.flash != nullptr) {
    paint(window, *how.flash, coloursOf(how.flash->baseNote).rest);
  }
  // Stored with the shift included, so the next note-off matches what sounded: base 60 shifted by
  // 2 is released as 62 even if MyPitch has moved to 5 since.
  musicalState().LastPitch = how.baseNote + musicalState().MyPitch;
  if (how.highlight != nullptr) {
    paint(window, *how.highlight, coloursOf(how.highlight->baseNote).highlight);
  }
}

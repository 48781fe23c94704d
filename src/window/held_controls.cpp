/*
 * Looks up the window's named controls in the constructor and turns the rules' calls into calls on
 * them. Each use passes through stillThere, which checks the held pointer first. What is meant for
 * the note player takes one step more, through player().
 */
#include "window/held_controls.h"

#include "window/qt_colour.h"

#include <string>

namespace {

template <class Kind>
QPointer<Kind> hold(QWidget& content, std::string_view name) {
  // control throws when the name is missing or of another kind, so no pointer starts out null. A
  // QPointer turns null by itself when its object is deleted.
  return QPointer<Kind>(&control<Kind>(content, name));
}

// The control still there, or the failure that names it.
template <class Kind>
Kind& stillThere(const QPointer<Kind>& held, std::string_view name) {
  if (held.isNull()) {
    throw Failure("control " + std::string(name) + " is missing");
  }
  return *held;
}

}  // namespace

HeldControls::HeldControls(QWidget& content)
    : pitchSlider_(hold<QSlider>(content, "PitchSlider")),
      velocitySlider_(hold<QSlider>(content, "VelocitySlider")),
      timer_(hold<QTimer>(content, "Mytimer")),
      popup_(hold<QComboBox>(content, "MusicPopupMenu")),
      player_(hold<NotePlayerControl>(content, "NotePlayer1")) {
  for (const Pad& pad : kPads) {
    pads_[padIndex(pad)] = hold<Oval>(content, pad.name);
  }
}

void HeldControls::paint(const Pad& pad, Rgb colour) {
  stillThere(pads_[padIndex(pad)], pad.name).setFillColor(toQColor(colour));
}

void HeldControls::stepSlider(SettingControl slider, int step) {
  const bool pitch = slider == SettingControl::PitchSlider;
  QSlider& held = stillThere(pitch ? pitchSlider_ : velocitySlider_, sliderRange(slider).name);
  // QSlider keeps the value within its range: a step of 5 taken 3 below the maximum moves it by 3.
  held.setValue(held.value() + step);
}

void HeldControls::setFigureTimerPeriod(int milliseconds) { stillThere(timer_, "Mytimer").setInterval(milliseconds); }

void HeldControls::selectInstrument(std::int64_t listIndex) {
  QComboBox& popup = stillThere(popup_, "MusicPopupMenu");
  // With 3 entries, 0 to 2 are taken and anything else leaves the selection alone. The check comes
  // before the narrowing to int, which could turn a large index into a valid one.
  if (listIndex >= 0 && listIndex < popup.count()) {
    popup.setCurrentIndex(static_cast<int>(listIndex));
  }
}

// The index is -1 when nothing is selected, a value selectInstrument ignores.
std::int64_t HeldControls::instrumentListIndex() { return stillThere(popup_, "MusicPopupMenu").currentIndex(); }

NotePlayer& HeldControls::player() { return stillThere(player_, "NotePlayer1").player(); }

void HeldControls::setInstrument(std::int64_t program) { player().setInstrument(program); }

void HeldControls::playNote(std::int64_t note, std::int64_t velocity) { player().playNote(note, velocity); }

void HeldControls::controlChange(int controller, int value) { player().controlChange(controller, value); }

void HeldControls::pitchBend(int value) { player().pitchBend(value); }

/*
 * Stands in for the window around an Instrument: it records what the instrument paints and sets,
 * and sends control changes back to it as events. The RulesTest constructor wires the parts
 * together and raises the open events, so each test starts from an opened instrument.
 */
#include "rules_fixture.h"

#include "core/handler_guard.h"
#include "play/colours.h"

// A missing pad throws before anything is stored, so its recorded colour stays as it was; onPaint
// runs afterwards and sees the new colour.
void RecordingPadLights::paint(const Pad& pad, Rgb colour) {
  if (missing_.contains(pad.name)) {
    throw Failure("control " + std::string(pad.name) + " is missing");
  }
  colours_.insert_or_assign(std::string(pad.name), colour);
  if (onPaint) {
    onPaint(pad, colour);
  }
}

// A pad that was never painted counts as being at rest.
Rgb RecordingPadLights::colourOf(const Pad& pad) const {
  const auto found = colours_.find(pad.name);
  return found == colours_.end() ? coloursOf(pad.baseNote).rest : found->second;
}

std::vector<std::string> RecordingPadLights::lit() const {
  std::vector<std::string> names;
  for (const Pad& pad : kPads) {
    if (colourOf(pad) != coloursOf(pad.baseNote).rest) {
      names.emplace_back(pad.name);
    }
  }
  return names;
}

void RecordingControls::stepSlider(SettingControl slider, int step) {
  int& value = sliders.at(slider);
  const SliderRange& range = sliderRange(slider);
  // Like Qt's sliders: a value past either end is held at the end, and an unchanged value raises
  // no event.
  const int stepped = std::clamp(value + step, range.minimum, range.maximum);
  if (stepped != value) {
    // Stored before the event is raised, so a handler that reads the slider finds the new value.
    value = stepped;
    instrument->controlMoved(slider, value);
  }
}

void RecordingControls::setFigureTimerPeriod(int milliseconds) {
  if (timerMissing) {
    throw Failure("control Mytimer is missing");
  }
  timerPeriod = milliseconds;
}

void RecordingControls::selectInstrument(std::int64_t listIndex) {
  // Choosing the current index again raises no event, and neither does one outside 0 to 127.
  if (listIndex != popupIndex && listIndex >= 0 && listIndex < 128) {
    popupIndex = listIndex;
    instrument->instrumentChosen(listIndex, PopupEvent::Change);
  }
}

RulesTest::RulesTest()
    : instrument({.player = player, .pads = pads, .controls = controls, .random = dice, .report = report}) {
  // Must come before the open events: stepSlider and selectInstrument call through this pointer.
  controls.instrument = &instrument;
  // The open events as the window raises them, then the application's.
  instrument.controlOpened(SettingControl::VelocitySlider);
  instrument.instrumentChosen(0, PopupEvent::Open);
  instrument.playerOpened();
  instrument.controlOpened(SettingControl::VeclotityBar);
  instrument.controlOpened(SettingControl::PitchBar);
  instrument.windowOpened(0);
  instrument.applicationOpened();
}

// The calls stay in player.calls and only seen_ moves on, so a test that cleared that vector
// itself would leave seen_ past its end.
std::vector<PlayerCall> RulesTest::takeCalls() {
  std::vector<PlayerCall> fresh(player.calls.begin() + static_cast<std::ptrdiff_t>(seen_), player.calls.end());
  seen_ = player.calls.size();
  return fresh;
}

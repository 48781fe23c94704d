#pragma once
// What the rules need of the window besides sound: the pads' lights, the two hidden sliders, the
// figure timer and the instrument popup. The window implements these; tests record them.
#include "play/colours.h"
#include "play/pads.h"
#include "settings/pitch_velocity.h"

#include <cstdint>

class PadLights {
public:
  // Shows the pad in colour from now on. Throws Failure when the pad is gone.
  virtual void paint(const Pad& pad, Rgb colour) = 0;

protected:
  ~PadLights() = default;
};

class HiddenControls {
public:
  // Moves a hidden slider by step; the slider then raises its own value-changed event, which is
  // what changes the setting. Throws Failure when the slider is gone.
  virtual void stepSlider(SettingControl slider, int step) = 0;
  // The period of the window's timer, which the random hit sets as its figure's rhythm.
  virtual void setFigureTimerPeriod(int milliseconds) = 0;
  // Selects an item of the instrument popup, as a player picking it would.
  virtual void selectInstrument(std::int64_t listIndex) = 0;
  // The list index of the popup's selected item. Throws Failure when the popup is gone.
  virtual std::int64_t instrumentListIndex() = 0;

protected:
  ~HiddenControls() = default;
};

#pragma once
// The controls the instrument's rules act on, found once after the window is built and held from
// then on: the pads it lights, the hidden sliders and the timer, the popup, and the note player's
// place. A control that is missing at start-up fails the start-up; one deleted since is reported
// missing by the handler that needed it.
#include "core/note_player.h"
#include "play/pads.h"
#include "play/surface.h"
#include "window/controls.h"

#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include <array>
#include <string_view>

class HeldControls : public PadLights, public HiddenControls, public NotePlayer {
public:
  explicit HeldControls(QWidget& content);

  void paint(const Pad& pad, Rgb colour) override;
  void stepSlider(SettingControl slider, int step) override;
  void setFigureTimerPeriod(int milliseconds) override;
  void selectInstrument(std::int64_t listIndex) override;
  std::int64_t instrumentListIndex() override;

  // The note player, reached through its place in the window.
  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;
  void controlChange(int controller, int value) override;
  void pitchBend(int value) override;

private:
  NotePlayer& player();

  std::array<QPointer<Oval>, kPads.size()> pads_;
  QPointer<QSlider> pitchSlider_;
  QPointer<QSlider> velocitySlider_;
  QPointer<QTimer> timer_;
  QPointer<QComboBox> popup_;
  QPointer<NotePlayerControl> player_;
};

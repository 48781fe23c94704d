#pragma once
// The Instrument alone, with recording fakes for everything it talks to: no window, no Qt, no
// application object. What it sent the player, which pads it lit, what it reported.
#include "core/recording_player.h"
#include "play/instrument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Pads as the rules painted them, each at rest until painted. A pad can be taken away to see what a
// handler does without it.
class RecordingPadLights : public PadLights {
public:
  void paint(const Pad& pad, Rgb colour) override;

  Rgb colourOf(const Pad& pad) const;
  // Pads not in their rest colour, in order of base note.
  std::vector<std::string> lit() const;
  void remove(std::string_view pad) { missing_.insert(std::string(pad)); }

  // Runs after each paint, with the pad painted.
  std::function<void(const Pad&, Rgb)> onPaint;

private:
  std::map<std::string, Rgb, std::less<>> colours_;
  std::set<std::string, std::less<>> missing_;
};

// The hidden sliders as plain numbers that raise their value-changed event like Qt's do, a timer
// period, and the popup's selection, which raises its change event.
class RecordingControls : public HiddenControls {
public:
  void stepSlider(SettingControl slider, int step) override;
  void setFigureTimerPeriod(int milliseconds) override;
  void selectInstrument(std::int64_t listIndex) override;
  std::int64_t instrumentListIndex() override { return popupIndex; }

  Instrument* instrument = nullptr;
  std::map<SettingControl, int> sliders = {{SettingControl::PitchSlider, 5}, {SettingControl::VelocitySlider, 8}};
  std::optional<int> timerPeriod;
  std::int64_t popupIndex = 0;
  bool timerMissing = false;
};

class RecordingReport : public FailureReport {
public:
  void reportFailure(std::string_view where, std::string_view what) override {
    reports.push_back(std::string(where) + ": " + std::string(what));
  }
  std::vector<std::string> reports;
};

// A started instrument: its open events have run as the window's would, in creation order.
class RulesTest : public ::testing::Test {
protected:
  RulesTest();

  std::vector<PlayerCall> takeCalls();
  const MusicalState& state() const { return instrument.state(); }
  std::vector<std::string> lit() const { return pads.lit(); }

  RecordingPlayer player;
  RecordingPadLights pads;
  RecordingControls controls;
  ScriptedRandomSource dice;
  RecordingReport report;
  Instrument instrument;

private:
  std::size_t seen_ = 0;
};

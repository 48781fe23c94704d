#pragma once
// The random hit's worked draws: six dice and the figure they choose. The rules are checked against
// them directly, and the window through its button.
#include "core/recording_player.h"

#include <cstdint>
#include <ostream>
#include <vector>

struct WorkedDraw {
  const char* name;
  std::vector<double> draws;
  std::int64_t pitch;
  std::vector<std::int64_t> notes;  // each stops the note before it
  int timerPeriod;

  // What the player hears from a press when lastPitch sounds: the instrument, then each tone
  // stopping the one before it.
  std::vector<PlayerCall> calls(std::int64_t lastPitch, std::int64_t velocity) const {
    std::vector<PlayerCall> expected = {PlayerCall::instrument(1)};
    for (std::int64_t note : notes) {
      expected.push_back(PlayerCall::off(lastPitch));
      expected.push_back(PlayerCall::on(note, velocity));
      lastPitch = note;
    }
    return expected;
  }
};

inline void PrintTo(const WorkedDraw& draw, std::ostream* out) { *out << draw.name; }

inline const WorkedDraw kWorkedDraws[] = {
    {"TriadOnCInRootOrder", {0.0, 0.0, 0.0, 0.5, 0.5, 0.0}, 0, {60, 64, 67}, 0},
    {"BlackKeyAnOctaveUp", {0.3, 0.4, 0.9, 0.25, 0.1, 0.8}, 12, {80}, 500},
    {"TriadOnEAnOctaveDown", {0.3, 0.7, 0.5, 0.6, 0.3, 0.7}, -12, {59, 55, 52}, 500},
    // Past B the triad keeps climbing the scale: G, B and the D above.
    {"TriadOnGReachesTheDAbove", {0.6, 0.0, 0.0, 0.5, 0.5, 0.7}, 0, {67, 71, 74}, 1000},
    {"TriadOnBInItsLastOrder", {0.9, 0.9, 0.0, 0.99, 0.9, 0.0}, 0, {77, 71, 74}, 0},
};

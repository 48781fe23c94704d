#pragma once
// What the take tests share: a clock they set by hand, a take played from a script of timed
// actions, and FluidSynth's own MIDI file player as the independent reader of what was written.
#include "take/take.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

// The time a take reads while a test plays it.
struct HandClock {
  static inline std::chrono::microseconds now{0};
  static std::chrono::microseconds read() { return now; }
};

// One thing a player does at a given time: a program change, a note-on or note-off, or a save
// (which starts a new take).
struct TakeAction {
  enum class Kind { Program, Note, Save };
  std::int64_t at;  // microseconds on the hand clock
  Kind kind;
  std::int64_t value;
  std::int64_t velocity;

  static TakeAction program(std::int64_t at, std::int64_t program) { return {at, Kind::Program, program, 0}; }
  static TakeAction on(std::int64_t at, std::int64_t note, std::int64_t velocity) { return {at, Kind::Note, note, velocity}; }
  static TakeAction off(std::int64_t at, std::int64_t note) { return {at, Kind::Note, note, 0}; }
  static TakeAction save(std::int64_t at) { return {at, Kind::Save, 0, 0}; }
};

std::ostream& operator<<(std::ostream& out, const TakeEvent& event);

// Plays the actions into take on the hand clock, then sets the clock to end.
void playInto(Take& take, const std::vector<TakeAction>& actions, std::int64_t end);

// The take's times are in microseconds.
inline constexpr std::int64_t kSecond = 1'000'000;

// MIDI's message types, as a file player hands them on.
inline constexpr int kMidiNoteOff = 0x80;
inline constexpr int kMidiNoteOn = 0x90;
inline constexpr int kMidiProgramChange = 0xC0;

// An event as a MIDI file player sends it to the synthesiser.
struct HeardEvent {
  double milliseconds;  // from the start of playing
  int type;             // one of the above
  int channel;
  int first;   // key, or program 0..127
  int second;  // velocity; 0 for a program change
};
std::ostream& operator<<(std::ostream& out, const HeardEvent& event);

// Plays the file through FluidSynth's MIDI file player, timed by the samples it renders, and
// records every event it sends, with the time it sent it. speed above 1 plays faster (up to 100),
// for long files whose timing is not in question.
struct PlayedFile {
  std::vector<HeardEvent> events;
  int microsecondsPerQuarter = 0;  // the tempo the player read; 0 when none
};
PlayedFile playThroughFluidSynth(const QString& path, double speed = 1.0);

// A take rendered to audio, read back: the left channel as floats, and every sample as written.
struct Audio {
  int rate = 0;
  int channels = 0;
  std::vector<float> left;
  std::vector<short> interleaved;

  double seconds() const { return double(left.size()) / rate; }
  double rms(double from, double to) const {
    const auto first = std::size_t(from * rate);
    const auto last = std::min(left.size(), std::size_t(to * rate));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
      sum += double(left[i]) * left[i];
    }
    return std::sqrt(sum / double(last - first));
  }
  float peak(double from, double to) const {
    const auto first = std::size_t(from * rate);
    const auto last = std::min(left.size(), std::size_t(to * rate));
    float most = 0;
    for (std::size_t i = first; i < last; ++i) {
      most = std::max(most, std::abs(left[i]));
    }
    return most;
  }
  // The strongest period by autocorrelation between 50 Hz and 2 kHz, refined between samples, as a
  // frequency.
  double frequency(double from, double length) const {
    const auto first = std::size_t(from * rate);
    const auto count = std::size_t(length * rate);
    const auto correlation = [&](int lag) {
      double sum = 0;
      for (std::size_t i = first; i < first + count; ++i) {
        sum += double(left[i]) * left[i + std::size_t(lag)];
      }
      return sum;
    };
    int best = 0;
    double bestSum = 0;
    for (int lag = rate / 2000; lag <= rate / 50; ++lag) {
      if (const double sum = correlation(lag); sum > bestSum) {
        bestSum = sum;
        best = lag;
      }
    }
    if (best == 0) {
      return 0;
    }
    const double before = correlation(best - 1);
    const double after = correlation(best + 1);
    const double shift = 0.5 * (before - after) / (before - 2 * bestSum + after);
    return rate / (best + shift);
  }
};

// Nothing (rate 0) when the file cannot be read.
Audio readAudio(const QString& path);

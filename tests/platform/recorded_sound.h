#pragma once
// What a monitor recording of the sound holds: the recording itself, taken through the PulseAudio
// service's tools, and the measures the sound tests make of it (level, pitch, dropouts).
#include <cstdio>
#include <string>
#include <vector>

// The monitor of a sink, as the PulseAudio service records it: the left channel's 16-bit samples,
// for `seconds`, while the caller plays. (A mono recording would mix both channels.)
class Recording {
public:
  Recording(const std::string& monitor, int rate, double seconds);
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording();
  // Every sample, once the recording has ended.
  std::vector<float> samples();

private:
  FILE* pipe_ = nullptr;
};

float peakOf(const std::vector<float>& samples);
// The pitch of a steady tone between 200 Hz and 1 kHz (0 when none), from the autocorrelation of
// its sounding stretches, so that a gap of silence from a missed cycle does not count as a change
// of pitch.
double pitchOf(const std::vector<float>& samples, int rate);
// Stretches of 64 frames or more of silence inside the sounding part: cycles the stream missed.
int dropouts(const std::vector<float>& samples);

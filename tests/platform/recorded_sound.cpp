#include "recorded_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// A sample at or below this level counts as silence (-80 dBFS, above a 16-bit recording's noise).
constexpr float kQuiet = 1.0e-4F;
// The pitches the measure looks between, in hertz.
constexpr int kLowest = 200;
constexpr int kHighest = 1000;
// A quantum of 64 frames is the smallest a stream gets: a shorter silence is the tone itself.
constexpr int kShortestDropout = 64;
constexpr float kFullScale = 32768.0F;
constexpr int kRecordedChannels = 2;

}  // namespace

Recording::Recording(const std::string& monitor, int rate, double seconds) {
  // A short fragment size: by default the service hands a recording over in seconds-long pieces.
  const std::string command = "timeout -s INT " + std::to_string(seconds) + " parecord --device=" + monitor +
                              " --raw --latency-msec=20 --format=s16le --rate=" + std::to_string(rate) +
                              " --channels=" + std::to_string(kRecordedChannels);
  pipe_ = popen(command.c_str(), "r");
}

Recording::~Recording() {
  if (pipe_ != nullptr) {
    pclose(pipe_);
  }
}

std::vector<float> Recording::samples() {
  std::vector<float> left;
  std::int16_t block[4096];
  std::size_t read = 0;
  while (pipe_ != nullptr && (read = std::fread(block, sizeof(block[0]), std::size(block), pipe_)) > 0) {
    for (std::size_t i = 0; i < read; i += kRecordedChannels) {
      left.push_back(static_cast<float>(block[i]) / kFullScale);
    }
  }
  return left;
}

float peakOf(const std::vector<float>& samples) {
  float peak = 0.0F;
  for (float sample : samples) {
    peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

double pitchOf(const std::vector<float>& samples, int rate) {
  const int shortestPeriod = rate / kHighest;
  const int longestPeriod = rate / kLowest;
  constexpr double kAlmostAsGood = 0.9;
  std::vector<double> correlation(longestPeriod + 2, 0.0);
  std::vector<int> pairs(longestPeriod + 2, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (int lag = shortestPeriod - 1; lag <= longestPeriod + 1 && i + lag < samples.size(); ++lag) {
      // Only pairs within one sounding stretch: both ends, and the point between, sound.
      if (std::fabs(samples[i]) > kQuiet && std::fabs(samples[i + lag]) > kQuiet &&
          std::fabs(samples[i + lag / 2]) > kQuiet) {
        correlation[lag] += static_cast<double>(samples[i]) * samples[i + lag];
        ++pairs[lag];
      }
    }
  }
  // A mean per pair: gaps leave fewer pairs at long lags than at short ones.
  for (std::size_t lag = 0; lag < correlation.size(); ++lag) {
    correlation[lag] = pairs[lag] == 0 ? 0.0 : correlation[lag] / pairs[lag];
  }
  const double best = *std::max_element(correlation.begin() + shortestPeriod, correlation.begin() + longestPeriod + 1);
  // The shortest period that correlates almost as well as the best, so that twice the period does
  // not pass for an octave below.
  for (int lag = shortestPeriod; lag <= longestPeriod; ++lag) {
    const double here = correlation[lag];
    if (here >= kAlmostAsGood * best && here >= correlation[lag - 1] && here >= correlation[lag + 1]) {
      // The peak between whole samples, through a parabola.
      const double before = correlation[lag - 1];
      const double after = correlation[lag + 1];
      const double curvature = before - 2 * here + after;
      const double offset = curvature == 0 ? 0.0 : 0.5 * (before - after) / curvature;
      return rate / (lag + offset);
    }
  }
  return 0.0;
}

int dropouts(const std::vector<float>& samples) {
  std::size_t first = 0;
  while (first < samples.size() && std::fabs(samples[first]) <= kQuiet) {
    ++first;
  }
  std::size_t last = samples.size();
  while (last > first && std::fabs(samples[last - 1]) <= kQuiet) {
    --last;
  }
  int found = 0;
  int quiet = 0;
  for (std::size_t i = first; i < last; ++i) {
    quiet = std::fabs(samples[i]) <= kQuiet ? quiet + 1 : 0;
    found += quiet == kShortestDropout ? 1 : 0;
  }
  return found;
}
#pragma once
// What a test hears in recorded sound: how loud, and at which pitch.
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace listening {

inline double rms(std::span<const float> sound) {
  double sum = 0;
  for (float sample : sound) {
    sum += double(sample) * sample;
  }
  return sound.empty() ? 0 : std::sqrt(sum / double(sound.size()));
}

// The fundamental by autocorrelation between 50 Hz and 2 kHz, as a frequency: the shortest period
// that lines the sound up with itself nearly as well as the best one does (every multiple of the
// period lines it up too). The sound must be longer than length plus the longest period.
inline double pitch(std::span<const float> sound, int rate, std::size_t length) {
  constexpr double kNearlyAsWell = 0.9;
  const int shortest = rate / 2000;
  const int longest = rate / 50;
  std::vector<double> alike(static_cast<std::size_t>(longest + 2), 0.0);
  for (int lag = shortest; lag <= longest + 1; ++lag) {
    for (std::size_t i = 0; i < length; ++i) {
      alike[static_cast<std::size_t>(lag)] += double(sound[i]) * sound[i + static_cast<std::size_t>(lag)];
    }
  }
  const double best = *std::max_element(alike.begin() + shortest, alike.end());
  for (int lag = shortest + 1; lag <= longest; ++lag) {
    const auto at = static_cast<std::size_t>(lag);
    if (alike[at] >= best * kNearlyAsWell && alike[at] >= alike[at - 1] && alike[at] >= alike[at + 1]) {
      return double(rate) / lag;
    }
  }
  return 0;
}

}  // namespace listening

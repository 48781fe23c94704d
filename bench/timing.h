#pragma once
// What the benchmarks share to time things: the clock, and every iteration's own time kept so that
// the run reports its spread (a mean hides the median and the worst).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace timing {

using Clock = std::chrono::steady_clock;

inline double microseconds(Clock::duration took) { return std::chrono::duration<double, std::micro>(took).count(); }

// The smallest, the median and the largest of the values, as counters named prefix + min/median/max.
inline void reportSpread(benchmark::State& state, std::vector<double> values, const std::string& prefix,
                         const std::string& unit) {
  if (values.empty()) {
    return;
  }
  std::ranges::sort(values);
  state.counters[prefix + "min_" + unit] = values.front();
  state.counters[prefix + "median_" + unit] = values[values.size() / 2];
  state.counters[prefix + "max_" + unit] = values.back();
}

// Each iteration's time, given to the benchmark as its manual time, and reported as min_us,
// median_us and max_us when the run ends.
class Spread {
public:
  explicit Spread(benchmark::State& state) : state_(state) {}
  Spread(const Spread&) = delete;
  Spread& operator=(const Spread&) = delete;
  ~Spread() { reportSpread(state_, std::move(microseconds_), "", "us"); }

  void add(Clock::duration took) {
    state_.SetIterationTime(std::chrono::duration<double>(took).count());
    microseconds_.push_back(microseconds(took));
  }

private:
  benchmark::State& state_;
  std::vector<double> microseconds_;
};

}  // namespace timing

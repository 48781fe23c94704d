#pragma once
// Where the random hit gets its dice: doubles in [0, 1).
#include <cstdint>
#include <random>
#include <vector>

class RandomSource {
public:
  virtual ~RandomSource() = default;
  virtual double next() = 0;
};

// The real source. Seeded from the system unless a seed is given (tests replay a seed).
class StdRandomSource : public RandomSource {
public:
  StdRandomSource();
  explicit StdRandomSource(std::uint64_t seed);
  double next() override;

private:
  std::mt19937_64 engine_;
};

// Hands out a fixed list of values in order, starting again from the first when it runs out.
class ScriptedRandomSource : public RandomSource {
public:
  explicit ScriptedRandomSource(std::vector<double> values = {0.0});
  void script(std::vector<double> values);
  double next() override;

private:
  std::vector<double> values_;
  std::size_t position_ = 0;
};

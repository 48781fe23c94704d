#include "core/random_source.h"

StdRandomSource::StdRandomSource() : engine_(std::random_device{}()) {}

StdRandomSource::StdRandomSource(std::uint64_t seed) : engine_(seed) {}

// The top 53 bits scaled by 2^-53: every double is exactly representable and 1.0 can never come
// out, which std::uniform_real_distribution does not promise.
double StdRandomSource::next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

ScriptedRandomSource::ScriptedRandomSource(std::vector<double> values) { script(std::move(values)); }

void ScriptedRandomSource::script(std::vector<double> values) {
  values_ = values.empty() ? std::vector<double>{0.0} : std::move(values);
  position_ = 0;
}

double ScriptedRandomSource::next() {
  const double value = values_[position_];
  position_ = (position_ + 1) % values_.size();
  return value;
}

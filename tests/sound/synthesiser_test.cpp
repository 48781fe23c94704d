// A new synthesiser is silent until it is played, whatever the memory it was made on held before.
#include "loud_memory.h"
#include "sound/synthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr int kBlock = 256;
constexpr int kBlocks = 40;                 // a fifth of a second
constexpr float kSilence = 1.0f / 65536;  // below one step of 16-bit output

TEST(ANewSynthesiser, IsSilentOnMemoryThatHeldLoudValues) {
  std::unique_ptr<Synthesiser> synth;
  {
    const LoudAllocations loud;
    synth = std::make_unique<Synthesiser>();
  }
  std::array<float, kBlock> left{}, right{};
  std::array<float*, 4> out = {left.data(), right.data(), left.data(), right.data()};
  float peak = 0;
  for (int block = 0; block < kBlocks; ++block) {
    left.fill(0);
    right.fill(0);
    synth->process(kBlock, static_cast<int>(out.size()), out.data(), 2, out.data());
    for (const float sample : left) {
      // A value that is not a number is no silence either.
      peak = std::max(peak, std::isnan(sample) ? INFINITY : std::abs(sample));
    }
  }
  EXPECT_LT(peak, kSilence) << "the synthesiser sounded before it was played";
}

}  // namespace

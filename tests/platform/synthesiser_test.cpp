// A new synthesiser is silent until it is played, whatever the memory it was made on held before.
#include "platform/synthesiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kBlock = 256;
constexpr int kBlocks = 40;                 // a fifth of a second
constexpr float kSilence = 1.0f / 65536;  // below one step of 16-bit output

// Fills and frees blocks of the sizes FluidSynth's delay lines take, as a program that ran a while
// leaves its memory.
void leaveMemoryFullOfLoudValues() {
  for (int round = 0; round < 50; ++round) {
    const std::size_t floats = std::size_t{1} << (10 + round % 12);
    const std::unique_ptr<float[]> block(new float[floats]);
    std::fill_n(block.get(), floats, 1e38f);
    // Kept from being optimised away: the values must reach the memory.
    volatile float keep = block[floats - 1];
    (void)keep;
  }
}

TEST(ANewSynthesiser, IsSilentOnMemoryThatHeldLoudValues) {
  for (int made = 0; made < 4; ++made) {
    leaveMemoryFullOfLoudValues();
    Synthesiser synth;
    std::array<float, kBlock> left{}, right{};
    std::array<float*, 4> out = {left.data(), right.data(), left.data(), right.data()};
    float peak = 0;
    for (int block = 0; block < kBlocks; ++block) {
      left.fill(0);
      right.fill(0);
      synth.process(kBlock, static_cast<int>(out.size()), out.data(), 2, out.data());
      for (const float sample : left) {
        // A value that is not a number is no silence either.
        peak = std::max(peak, std::isnan(sample) ? INFINITY : std::abs(sample));
      }
    }
    EXPECT_LT(peak, kSilence) << "synthesiser " << made + 1 << " sounded before it was played";
  }
}

}  // namespace

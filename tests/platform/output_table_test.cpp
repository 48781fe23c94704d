// The table of outputs: the order tried, and the words that say which one is in use.
#include "platform/output_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Described {
  const char* name;
  std::size_t row;
  QStringList said;
  Fallback fallback;
  const char* expected;
};

void PrintTo(const Described& described, std::ostream* out) { *out << described.name; }

class OutputDescription : public ::testing::TestWithParam<Described> {};

TEST_P(OutputDescription, SaysWhatWasAskedAndWhatTheDriverReported) {
  const Described& c = GetParam();
  EXPECT_EQ(describeOutput(kOutputs[c.row], c.said, c.fallback).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutputDescription,
    ::testing::Values(
        Described{"PulseAudioSmall", 0, {}, Fallback::None,
                  "pulseaudio: asked 256 frames (5.3 ms) as its whole latency, the server's own adjustment off, at "
                  "48000 Hz; the driver reported no change"},
        Described{"PulseAudioLargeAfterOverload", 1, {}, Fallback::RendersOutranIt,
                  "pulseaudio: asked 1024 frames (21.3 ms) as its whole latency, the server's own adjustment off, "
                  "at 48000 Hz; the driver reported no change (renders outran the smaller buffer)"},
        Described{"AlsaSmall", 2, {"Requested a period size of 128, got 144 instead"}, Fallback::None,
                  "alsa: asked 2 × 128 frames (5.3 ms) at 48000 Hz; the driver reported: Requested a period size "
                  "of 128, got 144 instead"},
        Described{"AlsaLargeWhenSmallFailed", 3, {"one", "two"}, Fallback::SmallerFailed,
                  "alsa: asked 3 × 256 frames (16.0 ms) at 48000 Hz; the driver reported: one; two (the smaller "
                  "buffer did not open)"},
        Described{"Jack", 4, {}, Fallback::None,
                  "jack: asked the server's own buffer at 48000 Hz; the driver reported no change"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputTable, TriesTheSoundServerFirstThenTheDeviceThenJack) {
  ASSERT_EQ(kOutputs.size(), 5u);
  EXPECT_STREQ(kOutputs[0].driver, "pulseaudio");
  EXPECT_STREQ(kOutputs[2].driver, "alsa");
  EXPECT_STREQ(kOutputs[4].driver, "jack");
  // Within a driver, the small buffer first.
  EXPECT_LT(kOutputs[0].periodSize * kOutputs[0].periods, kOutputs[1].periodSize * kOutputs[1].periods);
  EXPECT_LT(kOutputs[2].periodSize * kOutputs[2].periods, kOutputs[3].periodSize * kOutputs[3].periods);
}

TEST(OutputTable, FindsTheFirstRowOfEachDriver) {
  EXPECT_EQ(firstRowOfDriver(kOutputs, 0), 0u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 1), 0u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 3), 2u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 4), 4u);
}

TEST(OutputTable, OnlyJackCallsOnItsOwnClock) {
  EXPECT_EQ(feedingOf(kOutputs[0]), Feeding::OwnThread);
  EXPECT_EQ(feedingOf(kOutputs[3]), Feeding::OwnThread);
  EXPECT_EQ(feedingOf(kOutputs[4]), Feeding::ServerClock);
}

}  // namespace

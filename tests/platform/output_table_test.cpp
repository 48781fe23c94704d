// The table of outputs: the order tried, and the words that say which one is in use.
#include "platform/output_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the output table with what its driver said, and the sentence that must come of it.
struct Described {
  const char* name;
  // Index into kOutputs, so reordering that table changes what these cases describe.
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

// The milliseconds are periods times frames over the rate: 128 / 48000 s is 2.7 ms, and 3 × 256 =
// 768 frames are 16.0 ms. Several driver messages are joined with "; ", and a fallback adds its
// reason in brackets at the end. Jack's row names no frames, as the server sets the buffer.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputDescription,
    ::testing::Values(
        Described{"PipeWire", 0, {}, Fallback::None,
                  "pipewire: asked 128 frames (2.7 ms) as its node latency, at 48000 Hz; the driver reported no "
                  "change"},
        Described{"PulseAudioSmall", 1, {}, Fallback::None,
                  "pulseaudio: asked 64 frames (1.3 ms) as its whole latency, the server's own adjustment off, at "
                  "48000 Hz; the driver reported no change"},
        Described{"PulseAudioLargeAfterOverload", 2, {}, Fallback::RendersOutranIt,
                  "pulseaudio: asked 256 frames (5.3 ms) as its whole latency, the server's own adjustment off, "
                  "at 48000 Hz; the driver reported no change (renders outran the smaller buffer)"},
        Described{"AlsaSmall", 3, {"Requested a period size of 128, got 144 instead"}, Fallback::None,
                  "alsa: asked 2 × 128 frames (5.3 ms) at 48000 Hz; the driver reported: Requested a period size "
                  "of 128, got 144 instead"},
        Described{"AlsaLargeWhenSmallFailed", 4, {"one", "two"}, Fallback::SmallerFailed,
                  "alsa: asked 3 × 256 frames (16.0 ms) at 48000 Hz; the driver reported: one; two (the smaller "
                  "buffer did not open)"},
        Described{"Jack", 5, {}, Fallback::None,
                  "jack: asked the server's own buffer at 48000 Hz; the driver reported no change"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputTable, TriesPipeWireThenTheSoundServerThenTheDeviceThenJack) {
  // Stops here if the size differs, because the checks below index up to row 5.
  ASSERT_EQ(kOutputs.size(), 6u);
  EXPECT_STREQ(kOutputs[0].driver, "pipewire");
  EXPECT_STREQ(kOutputs[1].driver, "pulseaudio");
  EXPECT_STREQ(kOutputs[3].driver, "alsa");
  EXPECT_STREQ(kOutputs[5].driver, "jack");
  // Within a driver, the small buffer first.
  EXPECT_LT(kOutputs[1].periodSize * kOutputs[1].periods, kOutputs[2].periodSize * kOutputs[2].periods);
  // Compares whole buffers, not period sizes alone: 2 × 128 = 256 frames against 3 × 256 = 768.
  EXPECT_LT(kOutputs[3].periodSize * kOutputs[3].periods, kOutputs[4].periodSize * kOutputs[4].periods);
}

// Rows of one driver stand next to each other, so the second row of a pair leads back to the
// first: 2 gives 1, and 4 gives 3. A row that is already its driver's first gives itself.
TEST(OutputTable, FindsTheFirstRowOfEachDriver) {
  EXPECT_EQ(firstRowOfDriver(kOutputs, 0), 0u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 1), 1u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 2), 1u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 4), 3u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 5), 5u);
}

// PipeWire and JACK, rows 0 and 5, are fed on the server's clock; the PulseAudio and ALSA rows
// checked here are fed from a thread of their own.
TEST(OutputTable, OnlyTheServersWithAGraphCallOnTheirOwnClock) {
  EXPECT_EQ(feedingOf(kOutputs[0]), Feeding::ServerClock);
  EXPECT_EQ(feedingOf(kOutputs[1]), Feeding::OwnThread);
  EXPECT_EQ(feedingOf(kOutputs[4]), Feeding::OwnThread);
  EXPECT_EQ(feedingOf(kOutputs[5]), Feeding::ServerClock);
}

}  // namespace

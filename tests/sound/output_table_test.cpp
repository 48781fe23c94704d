// The table of outputs: the order tried, and the words that say which one is in use.
#include "sound/output_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the table of outputs against the functions that read it: the text describing an output,
// the first row of a driver, how an output is fed, the rows tried for a chosen driver, and the
// latency. The larger checks are parameterised: a struct holds one case's input and expected
// result, a TEST_P body runs it, and the suite's last argument turns the case into a test name.
// Cases refer to rows by their index in kOutputs, so inserting or moving a row shifts what they
// test, and their numbers must move with it.
struct Described {
  // Becomes part of the test's name, so it must be unique within the suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::size_t row;
  // The driver's own messages: an empty list reads as "no change", and several are joined with ";
  // ".
  QStringList said;
  Fallback fallback;
  const char* expected;
};

// GoogleTest finds this by the argument's type, so a failing case shows its name rather than the
// struct's raw bytes.
void PrintTo(const Described& described, std::ostream* out) { *out << described.name; }

class OutputDescription : public ::testing::TestWithParam<Described> {};

TEST_P(OutputDescription, SaysWhatWasAskedAndWhatTheDriverReported) {
  const Described& c = GetParam();
  // Converted to a UTF-8 std::string, so the comparison is by content and the × in the ALSA texts
  // matches this file's bytes.
  EXPECT_EQ(describeOutput(kOutputs[c.row], c.said, c.fallback).toStdString(), c.expected);
}

// The milliseconds are frames over the 48000 Hz rate, to one decimal: 128 frames give 2.7 ms.
// ALSA's count all periods, so 3 × 256 = 768 frames give 16.0 ms. JACK's row asks for no size, so
// its text has no frames or time.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputDescription,
    ::testing::Values(
        Described{"PipeWire", 0, {}, Fallback::None,
                  "pipewire: asked 128 frames (2.7 ms) as its node latency, at 48000 Hz; the driver reported no "
                  "change"},
        Described{"PulseAudioSmall", 1, {"the server granted 72 frames (1.5 ms) in all"}, Fallback::None,
                  "pulseaudio: asked 96 frames (2.0 ms) as its whole latency, filled in quarters, at 48000 Hz; "
                  "the driver reported: the server granted 72 frames (1.5 ms) in all"},
        Described{"PulseAudioLargeAfterOverload", 2, {}, Fallback::SmallerRanDry,
                  "pulseaudio: asked 256 frames (5.3 ms) as its whole latency, filled in quarters, at 48000 Hz; "
                  "the driver reported no change (the smaller buffer kept running dry)"},
        Described{"PulseAudioLargest", 3, {}, Fallback::SmallerRanDry,
                  "pulseaudio: asked 512 frames (10.7 ms) as its whole latency, filled in quarters, at 48000 Hz; "
                  "the driver reported no change (the smaller buffer kept running dry)"},
        Described{"AlsaSmall", 4, {"Requested a period size of 128, got 144 instead"}, Fallback::None,
                  "alsa: asked 2 × 128 frames (5.3 ms) at 48000 Hz; the driver reported: Requested a period size "
                  "of 128, got 144 instead"},
        Described{"AlsaLargeWhenSmallFailed", 5, {"one", "two"}, Fallback::SmallerFailed,
                  "alsa: asked 3 × 256 frames (16.0 ms) at 48000 Hz; the driver reported: one; two (the smaller "
                  "buffer did not open)"},
        Described{"Jack", 6, {}, Fallback::None,
                  "jack: asked the server's own buffer at 48000 Hz; the driver reported no change"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputTable, TriesPipeWireThenTheSoundServerThenTheDeviceThenJack) {
  // Fatal on a mismatch, because the fixed indices below reach up to row 6.
  ASSERT_EQ(kOutputs.size(), 7u);
  EXPECT_STREQ(driverName(kOutputs[0]), "pipewire");
  EXPECT_STREQ(driverName(kOutputs[1]), "pulseaudio");
  EXPECT_STREQ(driverName(kOutputs[4]), "alsa");
  EXPECT_STREQ(driverName(kOutputs[6]), "jack");
  // Within a driver, from the smallest buffer up.
  for (std::size_t row = 1; row + 1 < kOutputs.size(); ++row) {
    // Sizes are compared only between neighbours of one driver: PulseAudio's last row holds 512
    // frames and ALSA's first 2 × 128 = 256, which would fail the check without this condition.
    if (sameDriver(kOutputs[row], kOutputs[row + 1])) {
      EXPECT_LT(kOutputs[row].periodSize * kOutputs[row].periods,
                kOutputs[row + 1].periodSize * kOutputs[row + 1].periods)
          << "row " << row;
    }
  }
}

TEST(OutputTable, FindsTheFirstRowOfEachDriver) {
  EXPECT_EQ(firstRowOfDriver(kOutputs, 0), 0u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 1), 1u);
  // A row in the middle of its driver's group leads back to the group's start: row 3 is
  // PulseAudio's third, and its first is row 1.
  EXPECT_EQ(firstRowOfDriver(kOutputs, 3), 1u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 5), 4u);
  EXPECT_EQ(firstRowOfDriver(kOutputs, 6), 6u);
}

TEST(OutputTable, OnlyALSAIsFedByAThreadOfItsOwn) {
  EXPECT_EQ(feedingOf(kOutputs[0]), Feeding::ServerClock);
  EXPECT_EQ(feedingOf(kOutputs[1]), Feeding::ServerRequests);
  EXPECT_EQ(feedingOf(kOutputs[4]), Feeding::OwnThread);
  EXPECT_EQ(feedingOf(kOutputs[6]), Feeding::ServerClock);
}

// The rows tried for each choice of driver: every row for "auto", else the chosen driver's only,
// its smaller buffer first.
struct DriverRows {
  AudioDriver driver;
  std::vector<std::string> rows;  // "driver periods×frames", in the order tried
};

void PrintTo(const DriverRows& rows, std::ostream* out) { *out << nameOf(kAudioDriverNames, rows.driver); }

class OutputsForTheChosenDriver : public ::testing::TestWithParam<DriverRows> {};

// Each row is flattened to text, so comparing the two vectors checks the number of rows and their
// order as well as their contents.
TEST_P(OutputsForTheChosenDriver, AreThatDriversRowsInTheTablesOrder) {
  std::vector<std::string> rows;
  for (const OutputAttempt& row : outputsFor(GetParam().driver)) {
    rows.push_back(std::string(driverName(row)) + " " + std::to_string(row.periods) + "×" + std::to_string(row.periodSize));
  }
  EXPECT_EQ(rows, GetParam().rows);
}

// JACK's "0×0" is the row that leaves the buffer size to the server.
INSTANTIATE_TEST_SUITE_P(
    Drivers, OutputsForTheChosenDriver,
    ::testing::Values(DriverRows{AudioDriver::Automatic,
                                 {"pipewire 1×128", "pulseaudio 1×96", "pulseaudio 1×256", "pulseaudio 1×512",
                                  "alsa 2×128", "alsa 3×256", "jack 0×0"}},
                      DriverRows{AudioDriver::PipeWire, {"pipewire 1×128"}},
                      DriverRows{AudioDriver::PulseAudio,
                                 {"pulseaudio 1×96", "pulseaudio 1×256", "pulseaudio 1×512"}},
                      DriverRows{AudioDriver::Alsa, {"alsa 2×128", "alsa 3×256"}},
                      DriverRows{AudioDriver::Jack, {"jack 0×0"}}),
    [](const auto& info) { return std::string(nameOf(kAudioDriverNames, info.param.driver)); });

// Goes through the table of names, so a driver named there without a row in kOutputs fails here.
// Other tests call front() on this result, which needs at least one row.
TEST(OutputsForEachDriver, AreNeverEmpty) {
  for (const auto& [driver, name] : kAudioDriverNames) {
    EXPECT_FALSE(outputsFor(driver).empty()) << name;
  }
}

// The latency from the period the driver granted: ALSA holds all its periods, the servers one.
struct Latency {
  const char* name;
  std::size_t row;
  int periodFrames;
  // Empty when no latency can be told, as with a period of 0 frames.
  std::optional<double> expectedMs;
};

void PrintTo(const Latency& latency, std::ostream* out) { *out << latency.name; }

class OutputLatency : public ::testing::TestWithParam<Latency> {};

TEST_P(OutputLatency, ComesFromThePeriodTheDriverGranted) {
  const Latency& c = GetParam();
  const auto latency = latencyMs(kOutputs[c.row], c.periodFrames);
  // Must stop the test on a mismatch: the value is dereferenced below on the strength of the
  // expected one alone.
  ASSERT_EQ(latency.has_value(), c.expectedMs.has_value());
  if (c.expectedMs) {
    // The expected values are rounded to two decimals (256 frames are 5.333… ms), hence the
    // tolerance.
    EXPECT_NEAR(*latency, *c.expectedMs, 0.01);
  }
}

// The granted period counts, not the row's own: row 1 asks for 96 frames, but 256 granted give
// 5.33 ms. ALSA multiplies by its periods, so 2 × 144 = 288 frames give 6.0 ms. JACK's row has 0
// periods, so its 1024 frames must count once, giving 21.33 ms, and not be multiplied to nothing.
INSTANTIATE_TEST_SUITE_P(Rows, OutputLatency,
                         ::testing::Values(Latency{"PipeWireQuantum", 0, 256, 5.33},
                                           Latency{"PulseAudioAllItGranted", 1, 256, 5.33},
                                           Latency{"AlsaAllPeriods", 4, 144, 6.0},
                                           Latency{"AlsaLarger", 5, 256, 16.0},
                                           Latency{"JackItsBuffer", 6, 1024, 21.33},
                                           Latency{"NothingBeforeTheFirstPeriod", 1, 0, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

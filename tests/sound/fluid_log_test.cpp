// FluidSynth's log: what a driver says on the opening thread is kept, and nothing else.
#include "sound/fluid_log.h"

#include <fluidsynth.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FluidLog, KeepsTheWarningsOfTheCapturingThreadOnly) {
  FluidLog::install();
  QStringList said;
  {
    const FluidLog::Capture capture(FluidLog::Errors::Hidden);
    fluid_log(FLUID_WARN, "Requested a period size of %d, got %d instead", 128, 144);
    fluid_log(FLUID_INFO, "Using PulseAudio driver");  // the driver's name, which we know
    std::thread([] { fluid_log(FLUID_WARN, "said elsewhere"); }).join();
    fluid_log(FLUID_ERR, "an error, not a report");
    said = capture.said();
  }
  EXPECT_EQ(said, QStringList{"Requested a period size of 128, got 144 instead"});
}

TEST(FluidLog, ACaptureStartsEmptyAndKeepsNothingOnceEnded) {
  FluidLog::install();
  {
    const FluidLog::Capture capture(FluidLog::Errors::Hidden);
    fluid_log(FLUID_WARN, "first");
  }
  fluid_log(FLUID_WARN, "between");
  const FluidLog::Capture capture(FluidLog::Errors::Hidden);
  EXPECT_TRUE(capture.said().isEmpty());
}

}  // namespace

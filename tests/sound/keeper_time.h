#pragma once
// The output keeper's time handed in by a test: its clock moved on, and the test waiting until the
// keeper has done what fell due (it counts as done once the keeper goes back to sleep).
#include "sound/output_clock.h"
#include "sound/output_life.h"

#include <QTest>

#include <chrono>
#include <cstdint>

// False when the keeper was still asleep at the limit; once awake, it is on its way to what fell due
// and may be busy with it for a while.
inline bool keeperWakesAfter(OutputClock& clock, std::chrono::milliseconds by, std::chrono::milliseconds within) {
  clock.moveOn(by);
  return QTest::qWaitFor([&] { return clock.asleep() == 0; }, static_cast<int>(within.count()));
}

// False when the keeper did not go back to sleep within the limit.
inline bool keeperActsAfter(OutputClock& clock, std::chrono::milliseconds by, std::chrono::milliseconds within) {
  const std::uint64_t sleeps = clock.sleeps();
  clock.moveOn(by);
  return QTest::qWaitFor([&] { return clock.sleeps() > sleeps; }, static_cast<int>(within.count()));
}

// Lets the keeper's quiet retries go on as time would: its clock moved past the longest wait between
// two, a few times over, each time once the keeper has done what fell due (a retry with no output to
// open fails at once; a busy machine may keep the keeper's thread waiting a while). False when the
// keeper stopped acting on its time.
inline bool retriesFallDue(OutputClock& clock) {
  constexpr int kRetries = 5;
  constexpr std::chrono::milliseconds kRetriedWithin{5'000};
  for (int retry = 0; retry < kRetries; ++retry) {
    if (!keeperActsAfter(clock, OutputLife::kLongestRetry, kRetriedWithin)) {
      return false;
    }
  }
  return true;
}

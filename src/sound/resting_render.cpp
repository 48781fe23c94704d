#include "sound/resting_render.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Below one step of 16-bit output: nothing anyone can hear is left of the reverb tail.
constexpr float kSilence = 1.0f / 65536;

}  // namespace

RestingRender::RestingRender(Synthesiser& synth, NoteCount& notes, Feeding feeding, std::function<void()> overloaded,
                             std::chrono::steady_clock::duration lateWithin)
    : synth_(synth),
      notes_(notes),
      feeding_(feeding),
      overloaded_(std::move(overloaded)),
      lateWithin_(lateWithin),
      // Notes played before this output opened are past hearing, and no sign that it fails.
      notesTaken_(notes.value()),
      notesInLastPeriod_(notes.value()) {}

int RestingRender::callback(void* self, int frames, int effectCount, float* effects[], int outCount, float* out[]) {
  return static_cast<RestingRender*>(self)->render(frames, effectCount, effects, outCount, out);
}

void RestingRender::ranDry() {
  if (silentFrames_ == 0) {
    countLate();
  }
}

void RestingRender::countLate() {
  const auto now = std::chrono::steady_clock::now();
  lateAt_[lateNext_] = now;
  lateNext_ = (lateNext_ + 1) % lateAt_.size();
  lateRenders_ = std::min(lateRenders_ + 1, kLateRendersBeforeFallback);
  // Once every slot is filled, the next one to take holds the oldest of the last few.
  const bool closeTogether = lateRenders_ == kLateRendersBeforeFallback && now - lateAt_[lateNext_] <= lateWithin_;
  if (closeTogether && !saidOverloaded_ && overloaded_) {
    saidOverloaded_ = true;
    overloaded_();
  }
}

void RestingRender::stop() {
  stopped_ = true;
  notes_.wake();
}

int RestingRender::render(int frames, int effectCount, float* effects[], int outCount, float* out[]) {
  periodFrames_.store(frames, std::memory_order_relaxed);
  const auto called = std::chrono::steady_clock::now();
  const std::chrono::duration<double> period(double(frames) / Synthesiser::kSampleRate);
  // Back long after the last period that sounded: the device ran dry in between.
  const bool cameBackLate = feeding_ == Feeding::OwnThread && lastReturned_ != std::chrono::steady_clock::time_point{} &&
                            called - lastReturned_ > kPeriodsBeforeDry * period;
  lastReturned_ = {};
  // The output is back for more, so it took the period before.
  notesTaken_ = notesInLastPeriod_;
  // fluid_synth_process adds to what the buffers hold.
  for (int channel = 0; channel < outCount; ++channel) {
    std::fill_n(out[channel], frames, 0.0f);
  }
  if (stopped_) {
    return 0;
  }
  std::uint32_t wakeups = notes_.wakeups();
  std::uint32_t started = notes_.value();
  if (started != notesInLastPeriod_) {
    silentFrames_ = 0;
  }
  if (silentFrames_ >= kSilentFramesBeforeResting) {
    // Nothing has sounded for a while: rather than render silence hundreds of times a second, the
    // output rests until the next note. A thread of FluidSynth's own waits for it, and the device
    // runs dry meanwhile; a server's callback cannot wait, so it gets silence without rendering.
    if (feeding_ != Feeding::OwnThread) {
      resting_ = true;
      return 0;
    }
    resting_ = true;
    while (notes_.value() == started && !stopped_) {
      notes_.waitForWakeup(wakeups);
      wakeups = notes_.wakeups();
    }
    if (stopped_) {
      return 0;
    }
    started = notes_.value();
    silentFrames_ = 0;
  }
  // Every note started up to now is in this period.
  resting_ = false;
  notesInLastPeriod_ = started;
  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  if (effectCount == 0) {
    // The driver has no separate effect outputs: reverb and chorus go into the dry ones.
    std::array<float*, 4> mixed = {out[0], out[1], out[0], out[1]};
    result = synth_.process(frames, static_cast<int>(mixed.size()), mixed.data(), outCount, out);
  } else {
    result = synth_.process(frames, effectCount, effects, outCount, out);
  }
  const auto finished = std::chrono::steady_clock::now();
  const auto took = finished - start;
  if ((took > period && feeding_ != Feeding::ServerRequests) || cameBackLate) {
    countLate();
  }

  float peak = 0;
  for (int channel = 0; channel < outCount; ++channel) {
    for (int i = 0; i < frames; ++i) {
      peak = std::max(peak, std::abs(out[channel][i]));
    }
  }
  // Only the samples tell: asking the synthesiser for its voice count would take the lock that an
  // instrument change holds while it reads samples.
  silentFrames_ = peak < kSilence ? silentFrames_ + frames : 0;
  // Only while sounding: a device left to run dry in silence, before resting, is no loss.
  if (silentFrames_ == 0) {
    lastReturned_ = finished;
  }
  return result;
}

#pragma once
// One audio output's render callback: fills each period from the synthesiser, rests while nothing
// sounds, notices renders that outrun their period, and tells which notes the output has taken.
#include "sound/synthesiser.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// Notes started on the synthesiser, counted, and the call that wakes a resting render. Shared by
// the player's threads and every output's render thread.
class NoteCount {
public:
  // After the note is queued on the synthesiser, so that a render woken by it also plays it.
  void started() {
    count_.fetch_add(1);
    wake();
  }
  std::uint32_t value() const { return count_.load(); }

  void wake() {
    wakeups_.fetch_add(1);
    wakeups_.notify_all();
  }
  std::uint32_t wakeups() const { return wakeups_.load(); }
  void waitForWakeup(std::uint32_t seen) const { wakeups_.wait(seen); }

private:
  std::atomic<std::uint32_t> count_ = 0;
  std::atomic<std::uint32_t> wakeups_ = 0;
};

// How the output gets its samples.
enum class Feeding {
  OwnThread,    // a thread of FluidSynth's that blocks on the device: it may wait while nothing sounds
  ServerClock,  // the server calls on its own clock and must get its samples at once
  // The server asks, on its own clock, for small pieces of a buffer it holds, and must get them at
  // once. A piece that takes longer than its own length is no loss while the buffer holds more: only
  // the output's word that the buffer ran dry (ranDry) counts.
  ServerRequests,
};

class RestingRender {
public:
  // The output rests after this much silence, so that a burst of notes never pays for waking it.
  static constexpr int kSilentFramesBeforeResting = Synthesiser::kSampleRate / 10;
  // Renders that took longer than the period they fill, or came so long after the one before that
  // the device had run dry, or runs dry the server told of; a few close together make the output
  // take a larger buffer. One now and then (the desktop busy for a moment) is not worth a longer
  // wait for every note that follows.
  static constexpr int kLateRendersBeforeFallback = 8;
  static constexpr std::chrono::seconds kLateRendersWithin{60};
  // On a thread of its own, the render comes back as soon as the device has taken its last period:
  // back this many periods later while sounding, the device had nothing to play meanwhile.
  static constexpr int kPeriodsBeforeDry = 2;

  // overloaded is called once, on the render thread, when renders keep outrunning their period, or
  // (on a thread of its own) keep coming back after the device ran dry, or the output keeps saying
  // it ran dry.
  // lateWithin is the stretch in which kLateRendersBeforeFallback late renders call it.
  RestingRender(Synthesiser& synth, NoteCount& notes, Feeding feeding, std::function<void()> overloaded = {},
                std::chrono::steady_clock::duration lateWithin = kLateRendersWithin);
  RestingRender(const RestingRender&) = delete;
  RestingRender& operator=(const RestingRender&) = delete;

  // FluidSynth's audio callback; self is the RestingRender.
  static int callback(void* self, int frames, int effectCount, float* effects[], int outCount, float* out[]);
  int render(int frames, int effectCount, float* effects[], int outCount, float* out[]);

  // The notes started before the last period the output took from us. A period counts as taken
  // when the output comes back for the next one: a period rendered but never written (the server
  // died while it was on its way) is not heard.
  std::uint32_t notesTaken() const { return notesTaken_.load(); }

  // The frames the output asked for in its last period: the period the driver actually granted,
  // whatever was asked of it. 0 before the first.
  int periodFrames() const { return periodFrames_.load(std::memory_order_relaxed); }

  // The output's word that the server played out everything it was given, while notes sounded:
  // on the render's thread, or with it held. Counts as a late render.
  void ranDry();

  // Wakes a resting render and keeps it from rendering or resting again: the output is closing.
  void stop();
  bool stopped() const { return stopped_; }
  // Whether the output rests: the last period was silence given at rest (a server's clock), or the
  // render waits for the next note (a thread of its own). A server's output may stop asking until
  // the next note.
  bool resting() const { return resting_; }

private:
  void countLate();

  Synthesiser& synth_;
  NoteCount& notes_;
  const Feeding feeding_;
  std::function<void()> overloaded_;
  const std::chrono::steady_clock::duration lateWithin_;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> resting_ = false;
  std::atomic<std::uint32_t> notesTaken_;
  std::atomic<int> periodFrames_ = 0;
  // The render thread's own: the notes in the period last rendered, frames of silence in a row,
  // when the last few renders ran late (oldest at lateNext_), and whether overloaded was called.
  std::uint32_t notesInLastPeriod_;
  int silentFrames_ = 0;
  std::array<std::chrono::steady_clock::time_point, kLateRendersBeforeFallback> lateAt_{};
  std::size_t lateNext_ = 0;
  int lateRenders_ = 0;
  bool saidOverloaded_ = false;
  std::chrono::steady_clock::time_point lastReturned_;  // when the last render that sounded returned
};

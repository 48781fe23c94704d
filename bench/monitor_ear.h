#pragma once
// The benchmarks' ear on a sound server: records a sink's monitor through the PulseAudio protocol in
// small pieces on a thread of its own, and tells when the sink played a sound, on the bench's clock.
#include "timing.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

class MonitorEar {
public:
  static constexpr int kRate = 48000;

  // Frames the server hands the ear at a time. Small pieces reach it soon after the sink played
  // them, and a piece's lateness is what the ear cannot see; large ones cost the server less.
  enum class Pieces { Small = 64, Large = 1024 };

  // server: a PULSE_SERVER address; monitor: the sink's monitor source.
  MonitorEar(const std::string& server, const std::string& monitor, Pieces pieces);
  ~MonitorEar();
  MonitorEar(const MonitorEar&) = delete;
  MonitorEar& operator=(const MonitorEar&) = delete;

  bool isOpen() const { return connection_ != nullptr; }
  // When the sink played the first sample after click that rose above the loudest of the sound
  // just before the click by rise; nothing when none did within the given time.
  std::optional<timing::Clock::time_point> onsetAfter(timing::Clock::time_point click, float rise,
                                                      std::chrono::milliseconds within);
  // Whether nothing above quiet was played during the given time before at.
  bool silentBefore(timing::Clock::time_point at, std::chrono::milliseconds length, float quiet);
  // Stretches of at least frames of silence played between the two moments: the sink had nothing.
  int gapsBetween(timing::Clock::time_point from, timing::Clock::time_point to, int frames, float quiet);
  // Processor time of the ear's threads: its own, and its PulseAudio client's.
  std::chrono::nanoseconds processorTime() const;

private:
  struct Piece {
    std::size_t end;           // samples recorded with it
    double arrivedAfterStart;  // seconds
  };
  void run();
  // Where the sink's clock stands against ours near a sample: of the pieces recorded near it, the one
  // that came soonest after the sink played it. Called with the mutex held.
  double offsetNear(std::size_t sample) const;
  std::size_t recorded() const;
  double secondsOf(timing::Clock::time_point at) const;
  // The sample the sink played at that moment; waits until it and the given time after it are
  // recorded. Nothing when they are not within the limit.
  std::optional<std::size_t> recordedThrough(timing::Clock::time_point at, std::chrono::milliseconds after);

  const timing::Clock::time_point start_ = timing::Clock::now();
  const int pieceFrames_;
  pa_simple* connection_ = nullptr;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;  // guards what follows
  std::vector<float> samples_;
  std::vector<Piece> pieces_;
  std::thread thread_;
  std::vector<pid_t> threads_;
};

#pragma once
// Keeps an audio output open on a thread of its own: opens the first row of the table that opens,
// moves to the larger buffers of the same driver while the one in use keeps running dry, and back
// to the smallest after a calm stretch, and when the output is lost (its server said it went away,
// or its owner found a note unheard), closes it and quietly tries again, more and more slowly,
// until one opens.
// Nothing it does ever makes its owner wait for a driver or a sound server. What to do when is
// OutputLife's to decide; the keeper's thread only carries it out.
#include "sound/output_life.h"
#include "sound/output_stream.h"
#include "sound/output_table.h"
#include "sound/sound_engine.h"
#include "threads/bounded_thread.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// What the keeper tells its owner, on the keeper's thread. None of it is called after the keeper
// is destroyed.
struct OutputEvents {
  // The first output, or another buffer of the same driver.
  std::function<void(const QString& description)> opened;
  std::function<void()> noneOpened;                        // nothing in the table opened at start
  // The server of the output in use went away, or ended its stream: it is looked for again.
  std::function<void()> lost;
  // An output opened again after none was: the one in use was lost, or none opened at start.
  std::function<void(const QString& description, const QString& name)> back;
};

class OutputKeeper {
public:
  // Closing a PulseAudio stream waits for the server to take the last period it was given: a few
  // milliseconds on a sound card, up to a second on a server with no card behind it, and forever on
  // one that stopped answering. Nothing waits this long for it; the process ending closes the rest.
  static constexpr std::chrono::milliseconds kLongestClose{400};
  // The output's life's times: see OutputLife.
  static constexpr std::chrono::milliseconds kFirstRetry = OutputLife::kFirstRetry;
  static constexpr std::chrono::milliseconds kLongestRetry = OutputLife::kLongestRetry;
  static constexpr std::chrono::milliseconds kFirstCalmStretch = OutputLife::kFirstCalmStretch;
  static constexpr std::chrono::milliseconds kLongestCalmStretch = OutputLife::kLongestCalmStretch;

  OutputKeeper(std::shared_ptr<SoundEngine> engine, OutputEvents events,
               std::span<const OutputAttempt> table = kOutputs);
  // Waits for the output to close until kLongestClose after stop(), which it calls if nobody did. A
  // thread waiting on a driver that never returns is left to the ending process.
  ~OutputKeeper();
  OutputKeeper(const OutputKeeper&) = delete;
  OutputKeeper& operator=(const OutputKeeper&) = delete;

  // Whether an output is open now: notes played while none is are not heard.
  bool isOpen() const;
  // Notes whose periods the open output has taken (see RestingRender::notesTaken).
  std::uint32_t notesTaken() const;
  // The open output's latency in milliseconds, from the period its driver asks for (see latencyMs in
  // output_table.h); nothing while none is open or before its first period.
  std::optional<double> latencyMs() const;
  // Whether the open output is resting: nothing sounds, and it has stopped rendering silence.
  bool resting() const;
  // Notes stopped reaching the output: it is closed and tried again until one opens.
  void lost();
  // Silences the synthesiser and starts closing the output; returns at once.
  void stop();

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  BoundedThread thread_;
};

#pragma once
// One opened audio output: the backend its row's driver opens (a FluidSynth driver, or a PipeWire
// or PulseAudio stream of ZUMORI's own), rendering through its own RestingRender, closed without
// ever making the caller wait longer than it allows.
#include "sound/fluid_log.h"
#include "sound/output_backend.h"
#include "sound/output_table.h"
#include "sound/sound_engine.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class OutputStream {
public:
  // Opens the row's driver, or returns nothing. overloaded is called once, on the render thread,
  // when the row's buffer keeps running dry (see RestingRender). gone is called once, on a thread of
  // the sound library's, when the output's server goes away or ends its stream (see serverGone).
  static std::unique_ptr<OutputStream> open(std::shared_ptr<SoundEngine> engine, const OutputAttempt& row,
                                            FluidLog::Errors errors, std::function<void()> overloaded,
                                            std::function<void()> gone = {});
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Notes whose periods the output has taken; see RestingRender::notesTaken.
  std::uint32_t notesTaken() const { return render_->notesTaken(); }
  // The period the driver asks for, in frames; 0 until it first asked (see RestingRender::periodFrames).
  // For ZUMORI's PulseAudio stream, which is asked for small pieces, the whole latency granted.
  int periodFrames() const {
    const int granted = backend_->grantedFrames();
    return granted > 0 ? granted : render_->periodFrames();
  }
  // Whether the output rests until the next note; see RestingRender::resting.
  bool resting() const { return render_->resting(); }
  // From now on the output plays silence, whatever is played: another takes its place.
  void stopRendering() { render_->stop(); }
  // Whether the server said it went away, or ended the stream: nothing played is heard any more.
  // ALSA's device says nothing of the kind; a note left unheard tells of it (see OutputWatch).
  bool serverGone() const { return serverGone_; }
  // What the driver said while it opened.
  const QStringList& said() const { return said_; }

  // Closes the output unless that takes longer than limit; then it is left to close, or not,
  // alone, keeping the synthesiser it reads from alive until it has. True when it closed in time.
  static bool closeWithin(std::unique_ptr<OutputStream> output, std::chrono::milliseconds limit);

private:
  OutputStream(std::shared_ptr<SoundEngine> engine, std::unique_ptr<RestingRender> render);

  std::shared_ptr<SoundEngine> engine_;
  std::unique_ptr<RestingRender> render_;
  std::unique_ptr<OutputBackend> backend_;
  QStringList said_;
  std::atomic<bool> serverGone_ = false;
};

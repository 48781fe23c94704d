#pragma once
// One opened audio output: a FluidSynth driver, or a PipeWire or PulseAudio stream of ZUMORI's
// own, rendering through its own RestingRender, closed without ever making the caller wait longer than it allows.
#include "sound/fluid_log.h"
#include "sound/jack_playback.h"
#include "sound/output_table.h"
#include "sound/pipewire_stream.h"
#include "sound/pulseaudio_stream.h"
#include "sound/sound_engine.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

struct _fluid_audio_driver_t;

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
  int periodFrames() const { return pulseaudio_ ? pulseaudio_->grantedFrames() : render_->periodFrames(); }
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
  _fluid_audio_driver_t* driver_ = nullptr;
  bool jack_ = false;  // FluidSynth's JACK output, opened and closed in JACK's turn (jack_clients.h)
  std::unique_ptr<JackPortJoin> join_;  // its ports joined to those the player chose
  std::unique_ptr<JackServerWatch> jackWatch_;
  std::unique_ptr<PipeWireStream> pipewire_;
  std::unique_ptr<PulseAudioStream> pulseaudio_;
  QStringList said_;
  std::atomic<bool> serverGone_ = false;
};

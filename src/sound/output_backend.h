#pragma once
// An audio output once open, of whichever kind: ZUMORI's own PipeWire and PulseAudio streams and
// FluidSynth's ALSA and JACK drivers. Destroying it closes it; OutputStream holds one and the
// render it plays from.
class OutputBackend {
public:
  virtual ~OutputBackend() = default;
  OutputBackend(const OutputBackend&) = delete;
  OutputBackend& operator=(const OutputBackend&) = delete;

  // The whole latency the server granted, in frames, for an output that asks for small pieces of
  // what the server holds; 0 where the period the driver asks for says it (RestingRender).
  virtual int grantedFrames() const { return 0; }

protected:
  OutputBackend() = default;
};

#pragma once
// Sound straight into PipeWire, without its PulseAudio service in between: a playback stream that
// asks for a small quantum, filled on PipeWire's real-time thread by a render callback, and paused
// while the callback renders silence, so that nothing wakes at rest.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// Writes `frames` frames of the left and right channels, from where the last call stopped.
// Called on PipeWire's real-time thread: it must not block.
using RenderCallback = std::function<void(float* left, float* right, int frames)>;

// Thrown when no PipeWire server answers, or the stream cannot be made.
class PipeWireUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct PipeWireSettings {
  int rate = 48000;
  // The quantum the stream asks the graph for: 128 frames at 48 kHz is 2.7 ms.
  int latencyFrames = 128;
  // How long the callback must render silence before the stream pauses.
  int restMilliseconds = 100;
  // Peak level at or below which rendered frames count as silence (-100 dBFS): a reverb's
  // vanishing tail is not worth a wake-up every quantum.
  float silenceLevel = 1.0e-5F;
};

class PipeWireOutput {
public:
  // Connects to the PipeWire server of this session (PIPEWIRE_REMOTE, else the default) and makes
  // a playback stream on the desktop's default output, which follows it when the player switches
  // the default. The stream starts resting: nothing is rendered before the first wake().
  explicit PipeWireOutput(RenderCallback render, PipeWireSettings settings = {});
  PipeWireOutput(const PipeWireOutput&) = delete;
  PipeWireOutput& operator=(const PipeWireOutput&) = delete;
  // Disconnects the stream and stops PipeWire's thread; bounded, even with the server gone.
  ~PipeWireOutput();

  // Resumes rendering, if resting; to be called after each note is queued. Any thread but the
  // real-time one.
  void wake();

  bool resting() const { return resting_.load(); }
  // Whether the server or the stream failed (the server quit, the stream was killed); the output
  // stays silent from then on.
  bool failed() const { return failed_.load(); }
  // Frames the graph asked for in the last cycle: the quantum obtained. 0 before the first.
  int quantum() const { return quantum_.load(); }
  // Render cycles so far, for tests and measurements.
  std::uint64_t cycles() const { return cycles_.load(); }
  // What the stream reports while it plays: the time from a frame rendered to the device, in
  // frames at the stream's rate (the graph's delay, the resampler's buffer and one quantum).
  std::int64_t latencyFrames() const;

private:
  friend struct PipeWireCallbacks;
  struct Pipe;
  // Ends the stream, the connection and PipeWire's thread, whatever of them was made.
  void close();
  void process();
  void rest(std::uint64_t wakesWhenSilent);

  RenderCallback render_;
  PipeWireSettings settings_;
  std::unique_ptr<Pipe> pipe_;
  std::atomic<bool> resting_{true};
  std::atomic<bool> failed_{false};
  std::atomic<int> quantum_{0};
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<std::uint64_t> wakes_{0};
  // Only on the real-time thread.
  std::int64_t silentFrames_ = 0;
  std::uint64_t wakesSeen_ = 0;
  bool restRequested_ = false;
};

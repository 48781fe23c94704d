#pragma once
// A playback stream of ZUMORI's own on a PulseAudio server (or PipeWire's PulseAudio service),
// filled by a RestingRender in the small pieces the server asks for, as it asks for them.
// FluidSynth's PulseAudio driver renders a whole period and then waits until the server has room
// for all of it: a note played while another rings waits for the period being rendered and for
// the one the server holds, about twice the latency asked for. Here a note waits for the server's
// next small request only.
#include "sound/note_waker.h"
#include "sound/output_backend.h"
#include "sound/resting_render.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class PulseAudioStream : public OutputBackend {
public:
  // Connects to the server the environment names (PULSE_SERVER, else the user's), asking for
  // frames at the synthesiser's rate as the stream's whole latency, the sink's included, and plays
  // into the sink named device, or, when device is empty or not there, into the server's default,
  // following it when it changes (and moving to device when it comes). Nothing when no server
  // answers or the stream does not start within 2 s.
  // While nothing sounds the stream is paused and holds nothing; the next note starts it again.
  // gone is called once, on the client library's thread, when the server goes away or ends the
  // stream after it started: at rest nothing else would tell, and the next note would be lost.
  static std::unique_ptr<PulseAudioStream> open(RestingRender& render, NoteCount& notes, int frames,
                                                const std::string& device, std::function<void()> gone);
  ~PulseAudioStream() override;
  PulseAudioStream(const PulseAudioStream&) = delete;
  PulseAudioStream& operator=(const PulseAudioStream&) = delete;

  // The whole latency the server granted, in frames.
  int grantedFrames() const override { return grantedFrames_; }
  // Whether the sink asked for was not there, so the stream plays into the server's default.
  bool intoTheDefaultInstead() const { return !chosen_.empty(); }

private:
  PulseAudioStream(RestingRender& render, std::function<void()> gone);
  // Waits, with the loop's lock held, until done() or 2 s have passed; whether done().
  template <typename Done>
  bool waitUntil(Done done);
  // With the loop's lock held, for each change of the context's or the stream's state: wakes a
  // wait, and tells gone once the started stream's connection has failed or ended.
  void stateChanged();
  // With the loop's lock held and the context ready: a stream into device (nullptr: the default),
  // once the server has taken it in. False when it did not start within 2 s.
  bool playInto(const char* device, int frames);
  void dropStream();
  // With the loop's lock held, on a stream playing into the default instead of device: moves it to
  // device as soon as the server has a sink of that name again (a headset plugged back in).
  void moveBackWhenThere(const std::string& device);
  // With the loop's lock held: renders and writes what the server asks for.
  void write(std::size_t bytes);
  // On the waker's thread, for each note: the stream plays again if it was paused.
  void playAgain();

  static constexpr int kLongestPiece = 4096;  // frames rendered at once, whatever the server asks

  RestingRender& render_;
  std::function<void()> gone_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool timedOut_ = false;  // under the loop's lock
  bool corked_ = false;    // under the loop's lock
  bool started_ = false;   // under the loop's lock: open() succeeded, so a failure now is a loss
  bool toldGone_ = false;  // under the loop's lock
  int grantedFrames_ = 0;
  std::string chosen_;  // the sink to move back to, while the default plays instead
  std::unique_ptr<NoteWaker> waker_;
  std::array<float, kLongestPiece> left_{};
  std::array<float, kLongestPiece> right_{};
};

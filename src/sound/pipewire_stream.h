#pragma once
// A playback stream of ZUMORI's own on a PipeWire server, filled by a RestingRender from PipeWire's
// processing thread: Debian's FluidSynth has no PipeWire driver, and PipeWire's PulseAudio service
// adds a buffer of its own on the way.
#include "sound/note_waker.h"
#include "sound/resting_render.h"

#include <atomic>
#include <memory>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

class PipeWireStream {
public:
  // Connects to the server the environment names, asking for a node latency of frames at the
  // synthesiser's rate, and plays into the sink named target (a node.name), or, when target is
  // empty, into the desktop's default, following it when it changes. Nothing when no server answers
  // or the stream does not start. While nothing sounds the stream leaves the server's graph, and
  // the next of notes brings it back.
  static std::unique_ptr<PipeWireStream> open(RestingRender& render, NoteCount& notes, int frames,
                                              const std::string& target);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

private:
  struct Events;
  explicit PipeWireStream(RestingRender& render);
  void process();
  // Looks for the session manager's metadata, to keep the chosen sink in it (keepTarget).
  void watchForMetadata(const std::string& target);
  void keepTarget();
  // Asks the server's thread, in order, to take the stream out of its graph or back in.
  void setActive(bool active);

  RestingRender& render_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  std::unique_ptr<Events> events_;
  std::atomic<bool> active_ = true;
  std::unique_ptr<NoteWaker> waker_;
};

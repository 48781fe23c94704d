#pragma once
// A playback stream of ZUMORI's own on a PipeWire server, filled by a RestingRender from PipeWire's
// processing thread: Debian's FluidSynth has no PipeWire driver, and PipeWire's PulseAudio service
// adds a buffer of its own on the way.
#include "sound/note_waker.h"
#include "sound/output_backend.h"
#include "sound/resting_render.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

class PipeWireStream : public OutputBackend {
public:
  // Connects to the server the environment names, asking for a node latency of frames at the
  // synthesiser's rate, and plays into the sink named target (a node.name), or, when target is
  // empty, into the desktop's default, following it when it changes. Nothing when no server answers
  // or the stream does not start. While nothing sounds the stream leaves the server's graph, and
  // the next of notes brings it back. gone is called once, on the server's thread, when the server
  // goes away or drops the stream after it started: at rest nothing else would tell, and the next
  // note would be lost.
  static std::unique_ptr<PipeWireStream> open(RestingRender& render, NoteCount& notes, int frames,
                                              const std::string& target, std::function<void()> gone);
  ~PipeWireStream() override;
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

private:
  struct Events;
  PipeWireStream(RestingRender& render, std::function<void()> gone);
  void process();
  // On the server's thread: tells gone, once, when the stream has started.
  void lostServer();
  // Looks for the session manager's metadata, to keep the chosen sink in it (keepTarget).
  void watchForMetadata(const std::string& target);
  void keepTarget();
  // Asks the server's thread, in order, to take the stream out of its graph or back in.
  void setActive(bool active);

  RestingRender& render_;
  std::function<void()> gone_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  std::unique_ptr<Events> events_;
  std::atomic<bool> active_ = true;
  std::unique_ptr<NoteWaker> waker_;
};

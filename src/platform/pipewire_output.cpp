/*
 * Runs a PipeWire playback stream and switches it between playing and resting. The constructor
 * builds the loop, context, core and stream in turn, then waits for the state callback to report
 * the outcome. The C callbacks carry the output as their user pointer, and PipeWireCallbacks, a
 * friend, turns them into member access. process() renders and counts silent frames; after enough
 * of them it posts rest() to the loop's thread, which pauses the stream unless wakes_ has moved
 * on. wake() reverses that under the loop's lock, and failed_, once set, ends both rendering and
 * waking.
 */
#include "platform/pipewire_output.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

namespace {

constexpr int kChannels = 2;
// Room for the one format parameter the stream offers.
constexpr std::size_t kFormatBytes = 1024;
// How long the stream may take to reach the server at start-up.
constexpr std::int64_t kConnectNanoseconds = 2'000'000'000;
constexpr int kMillisecondsPerSecond = 1000;

}  // namespace

// PipeWire's objects, in the order they are made; the listeners' hooks live as long as they do.
struct PipeWireOutput::Pipe {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook streamListener{};
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
};

namespace {

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*);
void onProcess(void* data);

// PipeWire keeps a pointer to this table and not a copy, so it must outlive the listener; events
// left null here are simply not delivered.
const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.process = onProcess;
  return events;
}();

void onCoreError(void* data, uint32_t id, int, int result, const char*);

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = onCoreError;
  return events;
}();

}  // namespace

// The listeners reach the output through these, as they are C callbacks.
struct PipeWireCallbacks {
  static void stateChanged(PipeWireOutput& output, pw_stream_state state) {
    output.pipe_->state = state;
    if (state == PW_STREAM_STATE_ERROR) {
      output.failed_ = true;
    }
    pw_thread_loop_signal(output.pipe_->loop, false);
  }
  static void coreError(PipeWireOutput& output, uint32_t id, int result) {
    // The connection itself is gone (the server quit): the stream will never play again.
    if (id == PW_ID_CORE && result == -EPIPE) {
      output.failed_ = true;
      pw_thread_loop_signal(output.pipe_->loop, false);
    }
  }
  static void process(PipeWireOutput& output) { output.process(); }
  static int rest(spa_loop*, bool, uint32_t, const void* data, size_t, void* user) {
    auto& output = *static_cast<PipeWireOutput*>(user);
    output.rest(*static_cast<const std::uint64_t*>(data));
    return 0;
  }
};

namespace {

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
  PipeWireCallbacks::stateChanged(*static_cast<PipeWireOutput*>(data), state);
}
void onProcess(void* data) { PipeWireCallbacks::process(*static_cast<PipeWireOutput*>(data)); }
void onCoreError(void* data, uint32_t id, int, int result, const char*) {
  PipeWireCallbacks::coreError(*static_cast<PipeWireOutput*>(data), id, result);
}

}  // namespace

// Throws PipeWireUnavailable at the first step that fails. The destructor does not run for a
// half-built object, so each failure after the loop exists calls close() itself, having let go of
// the lock first because close() stops the loop's thread.
PipeWireOutput::PipeWireOutput(RenderCallback render, PipeWireSettings settings)
    : render_(std::move(render)), settings_(settings), pipe_(std::make_unique<Pipe>()) {
  pw_init(nullptr, nullptr);
  Pipe& pipe = *pipe_;
  pipe.loop = pw_thread_loop_new("zumori-pipewire", nullptr);
  if (pipe.loop == nullptr) {
    pw_deinit();
    throw PipeWireUnavailable("PipeWire's thread could not be made");
  }
  // The real-time client set-up: the render thread asks for real-time scheduling, where the system
  // grants it, as a small quantum leaves it little slack.
  pipe.context = pw_context_new(pw_thread_loop_get_loop(pipe.loop),
                                pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  pw_thread_loop_lock(pipe.loop);
  if (pipe.context == nullptr || pw_thread_loop_start(pipe.loop) != 0) {
    pw_thread_loop_unlock(pipe.loop);
    close();
    throw PipeWireUnavailable("PipeWire's context could not be made");
  }
  pipe.core = pw_context_connect(pipe.context, nullptr, 0);
  if (pipe.core == nullptr) {
    pw_thread_loop_unlock(pipe.loop);
    close();
    throw PipeWireUnavailable("no PipeWire server answers");
  }
  pw_core_add_listener(pipe.core, &pipe.coreListener, &kCoreEvents, this);

  const std::string latency = std::to_string(settings_.latencyFrames) + "/" + std::to_string(settings_.rate);
  // No target: the stream plays on the desktop's default output and follows it.
  pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, "ZUMORI",
                                                PW_KEY_NODE_NAME, "zumori", PW_KEY_NODE_LATENCY, latency.c_str(),
                                                nullptr);
  // The stream takes ownership of properties, even when it cannot be made, so they are not freed
  // here.
  pipe.stream = pw_stream_new(pipe.core, "ZUMORI", properties);
  if (pipe.stream == nullptr) {
    pw_thread_loop_unlock(pipe.loop);
    close();
    throw PipeWireUnavailable("PipeWire made no stream");
  }
  pw_stream_add_listener(pipe.stream, &pipe.streamListener, &kStreamEvents, this);

  // Planar floats: each channel's buffer is the callback's own.
  std::uint8_t buffer[kFormatBytes];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_F32P;
  format.rate = static_cast<std::uint32_t>(settings_.rate);
  format.channels = kChannels;
  format.position[0] = SPA_AUDIO_CHANNEL_FL;
  format.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* parameters[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  // Mapped buffers give process() plain pointers, RT_PROCESS calls it straight from the data
  // thread, and INACTIVE keeps the stream paused after connecting, which matches resting_ starting
  // as true.
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                  PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
  const int connected = pw_stream_connect(pipe.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, parameters, 1);
  // Each state change signals; the deadline holds however many come.
  timespec deadline{};
  pw_thread_loop_get_time(pipe.loop, &deadline, kConnectNanoseconds);
  int waited = 0;
  // The wait gives up the lock while it sleeps, so the callbacks can store the state. An inactive
  // stream settles in PAUSED, which is why that counts as connected. A timeout makes waited
  // non-zero, and a failed connect skips the loop altogether.
  while (connected == 0 && waited == 0 && pipe.state != PW_STREAM_STATE_PAUSED &&
         pipe.state != PW_STREAM_STATE_STREAMING && !failed_) {
    waited = pw_thread_loop_timed_wait_full(pipe.loop, &deadline);
  }
  const bool ready = connected == 0 && !failed_ &&
                     (pipe.state == PW_STREAM_STATE_PAUSED || pipe.state == PW_STREAM_STATE_STREAMING);
  pw_thread_loop_unlock(pipe.loop);
  if (!ready) {
    close();
    throw PipeWireUnavailable("the PipeWire stream did not connect");
  }
}

PipeWireOutput::~PipeWireOutput() { close(); }

// Takes a half-built Pipe too, hence the null checks. Stream and core go under the lock while the
// thread still runs; the lock must be released before the stop, which joins that thread, and
// context and loop go once it has ended. Pipe is freed after them, as it holds the listeners'
// hooks. A second call finds pipe_ empty and returns.
void PipeWireOutput::close() {
  if (!pipe_) {
    return;
  }
  Pipe& pipe = *pipe_;
  if (pipe.loop != nullptr) {
    pw_thread_loop_lock(pipe.loop);
    if (pipe.stream != nullptr) {
      pw_stream_destroy(pipe.stream);
    }
    if (pipe.core != nullptr) {
      pw_core_disconnect(pipe.core);
    }
    pw_thread_loop_unlock(pipe.loop);
    pw_thread_loop_stop(pipe.loop);
    if (pipe.context != nullptr) {
      pw_context_destroy(pipe.context);
    }
    pw_thread_loop_destroy(pipe.loop);
  }
  pipe_.reset();
  pw_deinit();
}

void PipeWireOutput::wake() {
  if (failed_) {
    return;
  }
  pw_thread_loop_lock(pipe_->loop);
  // Counted even when the stream is already playing: the changed number makes a rest() still
  // queued do nothing. The loop's thread holds this lock while it runs rest(), so the two cannot
  // interleave.
  ++wakes_;
  if (resting_) {
    resting_ = false;
    pw_stream_set_active(pipe_->stream, true);
  }
  pw_thread_loop_unlock(pipe_->loop);
}

void PipeWireOutput::process() {
  // Cycles already under way when the server went away render nothing more.
  if (failed_) {
    return;
  }
  pw_buffer* buffer = pw_stream_dequeue_buffer(pipe_->stream);
  if (buffer == nullptr) {
    return;
  }
  spa_buffer* data = buffer->buffer;
  if (data->n_datas < kChannels || data->datas[0].data == nullptr || data->datas[1].data == nullptr) {
    // A dequeued buffer must go back even when it cannot be filled, or the stream would run out of
    // them.
    pw_stream_queue_buffer(pipe_->stream, buffer);
    return;
  }
  // maxsize is in bytes and per channel, so 4096 bytes hold 1024 floats; the smaller of the two
  // limits both channels.
  const auto capacity = static_cast<std::uint64_t>(
      std::min(data->datas[0].maxsize, data->datas[1].maxsize) / sizeof(float));
  const auto frames = static_cast<int>(buffer->requested == 0 ? capacity : std::min(buffer->requested, capacity));
  auto* left = static_cast<float*>(data->datas[0].data);
  auto* right = static_cast<float*>(data->datas[1].data);
  render_(left, right, frames);
  for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
    spa_chunk& chunk = *data->datas[channel].chunk;
    chunk.offset = 0;
    chunk.stride = sizeof(float);
    chunk.size = static_cast<std::uint32_t>(frames * sizeof(float));
  }
  pw_stream_queue_buffer(pipe_->stream, buffer);
  quantum_ = frames;
  ++cycles_;

  // A wake since the last cycle starts the count of silence again.
  const std::uint64_t wakes = wakes_.load();
  if (wakes != wakesSeen_) {
    wakesSeen_ = wakes;
    silentFrames_ = 0;
    restRequested_ = false;
  }
  float peak = 0.0F;
  for (int frame = 0; frame < frames; ++frame) {
    peak = std::max({peak, std::fabs(left[frame]), std::fabs(right[frame])});
  }
  silentFrames_ = peak <= settings_.silenceLevel ? silentFrames_ + frames : 0;
  // The defaults give 48000 * 100 / 1000 = 4800 frames, so at 128 frames a cycle the 38th silent
  // cycle asks for the rest. The product is taken in 64 bits, as rate times milliseconds can
  // overflow an int.
  const std::int64_t restFrames =
      static_cast<std::int64_t>(settings_.rate) * settings_.restMilliseconds / kMillisecondsPerSecond;
  if (silentFrames_ >= restFrames && !restRequested_) {
    // Pausing is for the loop's own thread; a note queued in between cancels it.
    restRequested_ = true;
    // Queued without blocking, as this thread must not wait; the invoke copies wakes, so the local
    // may go out of scope. restRequested_ keeps later silent cycles from queuing it again until a
    // wake.
    pw_loop_invoke(pw_thread_loop_get_loop(pipe_->loop), PipeWireCallbacks::rest, 0, &wakes, sizeof(wakes), false,
                   this);
  }
}

// Runs on the loop's thread. If wake() raised the count from, say, 7 to 8 after process() read it,
// the numbers differ and the stream plays on.
void PipeWireOutput::rest(std::uint64_t wakesWhenSilent) {
  if (wakes_.load() == wakesWhenSilent && !resting_) {
    resting_ = true;
    pw_stream_set_active(pipe_->stream, false);
  }
}

std::int64_t PipeWireOutput::latencyFrames() const {
  pw_time time{};
  pw_thread_loop_lock(pipe_->loop);
  pw_stream_get_time_n(pipe_->stream, &time, sizeof(time));
  pw_thread_loop_unlock(pipe_->loop);
  return time.delay + static_cast<std::int64_t>(time.buffered) + quantum_.load();
}

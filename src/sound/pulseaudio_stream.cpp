#include "sound/pulseaudio_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = sizeof(float) * kChannels;
constexpr pa_usec_t kStartsWithinUs = 2 * PA_USEC_PER_SEC;
// The server asks for more each time this share of the whole latency has played: a note waits for
// the next request, so the smaller the share, the sooner a note played while another rings sounds.
constexpr int kRequestsPerLatency = 4;

void dropOperation(pa_operation* operation) {
  if (operation != nullptr) {
    pa_operation_unref(operation);
  }
}

}  // namespace

PulseAudioStream::PulseAudioStream(RestingRender& render, std::function<void()> gone)
    : render_(render), gone_(std::move(gone)) {}

template <typename Done>
bool PulseAudioStream::waitUntil(Done done) {
  timedOut_ = false;
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + kStartsWithinUs,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto& stream = *static_cast<PulseAudioStream*>(self);
        stream.timedOut_ = true;
        pa_threaded_mainloop_signal(stream.loop_, 0);
      },
      this);
  while (!done() && !timedOut_) {
    pa_threaded_mainloop_wait(loop_);
  }
  if (timer != nullptr) {
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  }
  return done();
}

std::unique_ptr<PulseAudioStream> PulseAudioStream::open(RestingRender& render, NoteCount& notes, int frames,
                                                        const std::string& device, std::function<void()> gone) {
  std::unique_ptr<PulseAudioStream> output(new PulseAudioStream(render, std::move(gone)));
  output->loop_ = pa_threaded_mainloop_new();
  if (output->loop_ == nullptr) {
    return nullptr;
  }
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "ZUMORI");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
  output->context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(output->loop_), "ZUMORI", properties);
  pa_proplist_free(properties);
  if (output->context_ == nullptr) {
    return nullptr;
  }
  pa_context_set_state_callback(
      output->context_, [](pa_context*, void* self) { static_cast<PulseAudioStream*>(self)->stateChanged(); },
      output.get());
  if (pa_context_connect(output->context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    return nullptr;
  }
  pa_threaded_mainloop_lock(output->loop_);
  bool started = false;
  if (pa_threaded_mainloop_start(output->loop_) == 0) {
    pa_context* context = output->context_;
    const bool connected = output->waitUntil([context] {
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }) && pa_context_get_state(context) == PA_CONTEXT_READY;
    started = connected && output->playInto(device.empty() ? nullptr : device.c_str(), frames);
    // The sink the player chose is not there (a headset unplugged, at start or while playing): the
    // server's default plays rather than nothing, and the next open looks for the chosen one again.
    if (!started && !device.empty() && pa_context_get_state(context) == PA_CONTEXT_READY &&
        pa_context_errno(context) == PA_ERR_NOENTITY) {
      output->dropStream();
      started = output->playInto(nullptr, frames);
      if (started) {
        output->moveBackWhenThere(device);
      }
    }
    output->started_ = started;
  }
  pa_threaded_mainloop_unlock(output->loop_);
  if (!started) {
    return nullptr;
  }
  output->waker_ = std::make_unique<NoteWaker>(notes, [stream = output.get()] { stream->playAgain(); });
  return output;
}

void PulseAudioStream::stateChanged() {
  pa_threaded_mainloop_signal(loop_, 0);
  if (!started_ || toldGone_) {
    return;
  }
  // The context fails the moment the server's socket closes (a restart, a crash); the stream alone
  // ends when the server kills it. Either way nothing this stream is given will be heard.
  const bool connected = PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
  const bool streaming = stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
  if (!connected || !streaming) {
    toldGone_ = true;
    gone_();
  }
}

bool PulseAudioStream::playInto(const char* device, int frames) {
  const pa_sample_spec format{.format = PA_SAMPLE_FLOAT32NE,
                              .rate = static_cast<std::uint32_t>(Synthesiser::kSampleRate),
                              .channels = kChannels};
  stream_ = pa_stream_new(context_, "ZUMORI", &format, nullptr);
  if (stream_ == nullptr) {
    return false;
  }
  pa_stream* stream = stream_;
  pa_stream_set_state_callback(
      stream, [](pa_stream*, void* self) { static_cast<PulseAudioStream*>(self)->stateChanged(); }, this);
  pa_stream_set_write_callback(
      stream, [](pa_stream*, std::size_t bytes, void* self) { static_cast<PulseAudioStream*>(self)->write(bytes); },
      this);
  // The server played out all we gave it: a gap in the sound, whether our render came late or the
  // server asked late. Counted only while something sounds (see RestingRender::ranDry).
  pa_stream_set_underflow_callback(
      stream, [](pa_stream*, void* self) { static_cast<PulseAudioStream*>(self)->render_.ranDry(); }, this);
  const auto latency = static_cast<std::uint32_t>(frames * kFrameBytes);
  // The whole latency, the sink's included (the server adjusts the sink for it), asked for in small
  // requests; playback starts once the buffer is full, which the first request fills at once.
  const pa_buffer_attr buffer{.maxlength = static_cast<std::uint32_t>(-1),
                              .tlength = latency,
                              .prebuf = static_cast<std::uint32_t>(-1),
                              .minreq = latency / kRequestsPerLatency,
                              .fragsize = static_cast<std::uint32_t>(-1)};
  // Without a device the server plays into its default and moves the stream when the default
  // changes: what a player who chose no device expects.
  if (pa_stream_connect_playback(stream, device, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) != 0) {
    return false;
  }
  const bool ready = waitUntil([stream] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  }) && pa_stream_get_state(stream) == PA_STREAM_READY;
  if (ready) {
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream)) {
      grantedFrames_ = static_cast<int>(granted->tlength / kFrameBytes);
    }
  }
  return ready;
}

void PulseAudioStream::moveBackWhenThere(const std::string& device) {
  chosen_ = device;
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context* context, pa_subscription_event_type_t event, std::uint32_t, void* self) {
        auto& output = *static_cast<PulseAudioStream*>(self);
        const bool sinkCame = (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
                              (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW;
        if (sinkCame && output.stream_ != nullptr) {
          // Asked by name: any other sink that comes is not there by that name, and nothing moves.
          dropOperation(pa_context_move_sink_input_by_name(context, pa_stream_get_index(output.stream_),
                                                           output.chosen_.c_str(), nullptr, nullptr));
        }
      },
      this);
  dropOperation(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
}

void PulseAudioStream::dropStream() {
  if (stream_ == nullptr) {
    return;
  }
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

PulseAudioStream::~PulseAudioStream() {
  waker_.reset();
  if (loop_ == nullptr) {
    return;
  }
  // Stopped first: no callback runs while the stream and the context go.
  pa_threaded_mainloop_stop(loop_);
  dropStream();
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_free(loop_);
}

void PulseAudioStream::write(std::size_t bytes) {
  if (corked_) {
    // Asked for while paused: written when the next note starts the stream again (see playAgain),
    // so that no silence queued now delays that note.
    return;
  }
  bool rendered = false;
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) {
      return;
    }
    const auto frames = static_cast<int>(std::min<std::size_t>(std::min(size, bytes) / kFrameBytes, kLongestPiece));
    if (frames == 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    std::array<float*, kChannels> planar = {left_.data(), right_.data()};
    render_.render(frames, 0, nullptr, kChannels, planar.data());
    rendered = true;
    auto* samples = static_cast<float*>(data);
    for (int i = 0; i < frames; ++i) {
      samples[i * kChannels] = left_[i];
      samples[i * kChannels + 1] = right_[i];
    }
    if (pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      return;
    }
    bytes -= frames * kFrameBytes;
  }
  // Silence at rest: rather than be asked for it hundreds of times a second, the stream pauses, and
  // lets go of the silence it holds, until the next note. Only when this very call found it at
  // rest: a note that comes before the server has asked for anything since the last pause renders
  // nothing here, and must leave the stream playing for the server's next request to render it.
  if (rendered && render_.resting()) {
    corked_ = true;
    dropOperation(pa_stream_cork(stream_, 1, nullptr, nullptr));
    dropOperation(pa_stream_flush(stream_, nullptr, nullptr));
  }
}

void PulseAudioStream::playAgain() {
  pa_threaded_mainloop_lock(loop_);
  if (corked_) {
    corked_ = false;
    // The note is rendered and written here, at once, before the server starts playing again.
    write(pa_stream_writable_size(stream_));
    dropOperation(pa_stream_cork(stream_, 0, nullptr, nullptr));
  }
  pa_threaded_mainloop_unlock(loop_);
}

#include "sound/pipewire_stream.h"

#include "sound/pipewire_library.h"

// PipeWire's headers are C, written for C's initialisers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kLongestPeriod = 8192;  // frames; PipeWire's largest quantum
constexpr std::int64_t kStartsWithinNs = 2 * SPA_NSEC_PER_SEC;

}  // namespace

struct PipeWireStream::Events {
  spa_hook listener{};
  pw_stream_events table{};
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
  bool streamed = false;  // the graph has run the stream: it is linked to a device
  bool started = false;   // open() succeeded: the stream failing or ending now is a loss
  bool toldGone = false;
  spa_hook coreListener{};
  pw_core_events coreTable{};
  // The sink the player chose, kept in the session manager's own table of where each stream goes,
  // beside the stream's properties: see keepTarget.
  std::string target;
  pw_registry* registry = nullptr;
  spa_hook registryListener{};
  pw_metadata* metadata = nullptr;  // the "default" one, which the session manager reads
  bool targetKept = false;
  std::array<float, kLongestPeriod> left{};
  std::array<float, kLongestPeriod> right{};
};

PipeWireStream::PipeWireStream(RestingRender& render, std::function<void()> gone)
    : render_(render), gone_(std::move(gone)), events_(std::make_unique<Events>()) {}

void PipeWireStream::lostServer() {
  Events& events = *events_;
  if (events.started && !std::exchange(events.toldGone, true)) {
    gone_();
  }
}

// WirePlumber marks a stream whose chosen sink went away (a headset unplugged) as moved to the
// default by the user, in its "default" metadata, which overrides the stream's own target.object:
// the stream would stay on the default when the sink came back. The chosen sink written there
// under our stream's node is read before that mark, so that the session manager links the stream
// to the sink again as soon as it is back. On the server's thread, once both the node and the
// metadata are known.
void PipeWireStream::keepTarget() {
  Events& events = *events_;
  if (events.targetKept || events.metadata == nullptr || !events.streamed) {
    return;
  }
  pw_metadata_set_property(events.metadata, pw_stream_get_node_id(stream_), PW_KEY_TARGET_OBJECT, "Spa:Id",
                           events.target.c_str());
  events.targetKept = true;
}

std::unique_ptr<PipeWireStream> PipeWireStream::open(RestingRender& render, NoteCount& notes, int frames,
                                                     const std::string& target, std::function<void()> gone) {
  if (!pipeWireMayListen()) {
    return nullptr;
  }
  initialisePipeWire();

  std::unique_ptr<PipeWireStream> output(new PipeWireStream(render, std::move(gone)));
  output->loop_ = pw_thread_loop_new("zumori-pipewire", nullptr);
  if (output->loop_ == nullptr) {
    return nullptr;
  }
  const std::string latency = std::to_string(frames) + "/" + std::to_string(Synthesiser::kSampleRate);
  pw_properties* properties =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
                        PW_KEY_APP_NAME, "ZUMORI", PW_KEY_NODE_NAME, "zumori", PW_KEY_NODE_LATENCY, latency.c_str(),
                        nullptr);
  // Without a target the session manager links the stream to the default sink, and moves it when
  // the desktop's default changes: what a player who chose no device expects.
  if (!target.empty()) {
    pw_properties_set(properties, PW_KEY_TARGET_OBJECT, target.c_str());
  }
  Events& events = *output->events_;
  events.table.version = PW_VERSION_STREAM_EVENTS;
  events.table.process = [](void* self) { static_cast<PipeWireStream*>(self)->process(); };
  events.table.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
    auto& stream = *static_cast<PipeWireStream*>(self);
    stream.events_->state = state;
    stream.events_->streamed = stream.events_->streamed || state == PW_STREAM_STATE_STREAMING;
    stream.keepTarget();
    // The server dropped the stream (it ends unconnected when the server goes away) or failed it.
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      stream.lostServer();
    }
    pw_thread_loop_signal(stream.loop_, false);
  };
  // The core's connection breaking is the first word that the server went away (restarted,
  // crashed): the stream hears of it only through the core.
  events.coreTable.version = PW_VERSION_CORE_EVENTS;
  events.coreTable.error = [](void* self, std::uint32_t id, int, int result, const char*) {
    if (id == PW_ID_CORE && result == -EPIPE) {
      static_cast<PipeWireStream*>(self)->lostServer();
    }
  };

  pw_thread_loop_lock(output->loop_);
  // PipeWire's real-time client set-up: the thread that renders asks for real-time scheduling, where
  // the system grants it. A 128-frame quantum leaves 2.7 ms for a render; an ordinary thread on a
  // busy machine waits longer than that for a processor, and the sound breaks up.
  output->context_ = pw_context_new(pw_thread_loop_get_loop(output->loop_),
                                    pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (output->context_ != nullptr) {
    output->core_ = pw_context_connect(output->context_, nullptr, 0);
  }
  if (output->core_ != nullptr) {
    pw_core_add_listener(output->core_, &events.coreListener, &events.coreTable, output.get());
    output->stream_ = pw_stream_new(output->core_, "ZUMORI", properties);
    if (!target.empty()) {
      output->watchForMetadata(target);
    }
  } else {
    pw_properties_free(properties);
  }
  bool started = false;
  if (output->stream_ != nullptr) {
    pw_stream_add_listener(output->stream_, &events.listener, &events.table, output.get());
    std::array<std::uint8_t, 1024> buffer{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = Synthesiser::kSampleRate;
    format.channels = kChannels;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* parameters[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(output->stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, parameters, 1) == 0 &&
        pw_thread_loop_start(output->loop_) == 0) {
      // Started once the graph runs the stream. The server takes it in paused, and runs it only once
      // the session manager has linked it to a device: until then the notes it is given are never
      // heard. A session manager that has just started may take a while, find no device yet (an
      // error), or not run at all: no link in time is no output, tried again like any other.
      timespec deadline{};
      pw_thread_loop_get_time(output->loop_, &deadline, kStartsWithinNs);
      while (!events.streamed && events.state != PW_STREAM_STATE_ERROR) {
        if (pw_thread_loop_timed_wait_full(output->loop_, &deadline) != 0) {
          break;
        }
      }
      started = events.streamed;
      events.started = started;
    }
  }
  pw_thread_loop_unlock(output->loop_);
  if (!started) {
    return nullptr;
  }
  output->waker_ = std::make_unique<NoteWaker>(notes, [stream = output.get()] {
    if (!stream->active_.exchange(true)) {
      stream->setActive(true);
    }
  });
  return output;
}

PipeWireStream::~PipeWireStream() {
  waker_.reset();
  if (loop_ == nullptr) {
    return;
  }
  pw_thread_loop_stop(loop_);
  // Closing is no loss: destroying the stream below ends it unconnected.
  events_->started = false;
  if (events_->metadata != nullptr) {
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(events_->metadata));
  }
  if (events_->registry != nullptr) {
    spa_hook_remove(&events_->registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(events_->registry));
  }
  if (stream_ != nullptr) {
    pw_stream_destroy(stream_);
  }
  if (core_ != nullptr) {
    spa_hook_remove(&events_->coreListener);
    pw_core_disconnect(core_);
  }
  if (context_ != nullptr) {
    pw_context_destroy(context_);
  }
  pw_thread_loop_destroy(loop_);
}

void PipeWireStream::watchForMetadata(const std::string& target) {
  Events& events = *events_;
  events.target = target;
  events.registry = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  if (events.registry == nullptr) {
    return;
  }
  static const pw_registry_events kRegistryEvents = {
      .version = PW_VERSION_REGISTRY_EVENTS,
      .global =
          [](void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict* properties) {
            auto& stream = *static_cast<PipeWireStream*>(self);
            Events& events = *stream.events_;
            const char* name = properties != nullptr ? spa_dict_lookup(properties, PW_KEY_METADATA_NAME) : nullptr;
            if (events.metadata != nullptr || std::string_view(type) != PW_TYPE_INTERFACE_Metadata ||
                name == nullptr || std::string_view(name) != "default") {
              return;
            }
            events.metadata = static_cast<pw_metadata*>(
                pw_registry_bind(events.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            stream.keepTarget();
          },
      .global_remove = nullptr,
  };
  pw_registry_add_listener(events.registry, &events.registryListener, &kRegistryEvents, this);
}

void PipeWireStream::setActive(bool active) {
  // Both ways go through the server's thread, in the order asked, so that a note's wake-up is
  // never overtaken by the rest it ends.
  pw_loop_invoke(
      pw_thread_loop_get_loop(loop_),
      [](spa_loop*, bool, std::uint32_t, const void* data, std::size_t, void* self) {
        pw_stream_set_active(static_cast<PipeWireStream*>(self)->stream_, *static_cast<const bool*>(data));
        return 0;
      },
      SPA_ID_INVALID, &active, sizeof(active), false, this);
}

void PipeWireStream::process() {
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
  if (buffer == nullptr) {
    return;
  }
  spa_data& data = buffer->buffer->datas[0];
  auto* samples = static_cast<float*>(data.data);
  if (samples == nullptr) {
    pw_stream_queue_buffer(stream_, buffer);
    return;
  }
  const std::uint32_t stride = sizeof(float) * kChannels;
  std::uint32_t frames = std::min<std::uint32_t>(data.maxsize / stride, kLongestPeriod);
  if (buffer->requested > 0) {
    frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(buffer->requested));
  }
  std::array<float*, kChannels> planar = {events_->left.data(), events_->right.data()};
  render_.render(static_cast<int>(frames), 0, nullptr, kChannels, planar.data());
  for (std::uint32_t i = 0; i < frames; ++i) {
    samples[i * kChannels] = events_->left[i];
    samples[i * kChannels + 1] = events_->right[i];
  }
  data.chunk->offset = 0;
  data.chunk->stride = static_cast<std::int32_t>(stride);
  data.chunk->size = frames * stride;
  pw_stream_queue_buffer(stream_, buffer);
  // Silence at rest: rather than be called for it hundreds of times a second, the stream leaves the
  // graph until the next note.
  if (render_.resting() && active_.exchange(false)) {
    setActive(false);
  }
}

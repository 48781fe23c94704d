/*
 * Builds the list of outputs for a driver by putting a default entry first and appending what the
 * helper for that driver finds. The PulseAudio and PipeWire helpers each make a short-lived
 * connection on a private loop, and their callbacks run inside that loop on the calling thread,
 * filling a listing struct local to the helper. The loop turns until a callback marks the listing
 * finished or the time limit runs out, and the connection is then taken down. ALSA's names come
 * from one plain query without a loop. A helper that gets nowhere returns an empty list, which
 * leaves the default entry alone.
 */
#include "sound/output_devices.h"

#include "sound/jack_playback.h"
#include "sound/pipewire_library.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

// PipeWire's headers are C, written for C's initialisers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr char kDefaultDescription[] = "Default output (follows the desktop)";
constexpr char kAlsaDefault[] = "default";
// Less time left than this counts as none.
constexpr std::chrono::microseconds kOneMillisecond{1000};

// PulseAudio's sinks, asked on a main loop of our own that is given up at the deadline, so that a
// server that stopped answering costs no more than the limit.
struct SinkListing {
  std::vector<OutputDevice> sinks;
  bool done = false;
};

// Runs on each change of the connection's state. The steps on the way to ready are passed over; a
// failed or ended connection marks the listing done, so that the loop stops at once instead of
// using up the limit.
void askForSinks(pa_context* context, void* listing) {
  if (pa_context_get_state(context) != PA_CONTEXT_READY) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      static_cast<SinkListing*>(listing)->done = true;
    }
    return;
  }
  pa_operation* operation = pa_context_get_sink_info_list(
      context,
      [](pa_context*, const pa_sink_info* sink, int last, void* self) {
        auto& found = *static_cast<SinkListing*>(self);
        // The list ends with a call that carries no sink, and a failed query ends with a negative
        // value here, so this must be checked before the sink is read.
        if (last != 0 || sink == nullptr) {
          found.done = true;
          return;
        }
        found.sinks.push_back({sink->name, sink->description != nullptr ? sink->description : sink->name});
      },
      listing);
  if (operation != nullptr) {
    // Gives up only our handle; the query itself goes on and still calls back.
    pa_operation_unref(operation);
  }
}

std::vector<OutputDevice> pulseAudioSinks() {
  SinkListing listing;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    return {};
  }
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "ZUMORI device list");
  if (context != nullptr) {
    pa_context_set_state_callback(context, askForSinks, &listing);
    // Without autospawn, looking for devices never starts a server that was not running.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + kDeviceListingLimit;
      while (!listing.done) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make the poll wait without limit, so the time left is checked
        // first. With 250 ms of the 1000 gone, 750000 microseconds are passed on; with 400
        // microseconds left, the loop ends.
        if (left < kOneMillisecond || pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
          break;
        }
      }
      pa_context_disconnect(context);
    }
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return listing.done ? listing.sinks : std::vector<OutputDevice>{};
}

// PipeWire's sinks, from the server's registry: every global it announces before it answers a sync
// asked after connecting. Asked on a loop of our own that is given up at the deadline, as for
// PulseAudio.
struct NodeListing {
  std::vector<OutputDevice> sinks;
  // The number pw_core_sync gave, by which the matching answer is known.
  int sync = 0;
  bool done = false;
  bool failed = false;
};

// Called for every global the server announces, so ports, clients and nodes that are not sinks are
// dropped here. A sink without a description shows its nick, and without that its name.
void addIfSink(void* listing, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
               const spa_dict* properties) {
  if (properties == nullptr || std::string_view(type) != PW_TYPE_INTERFACE_Node) {
    return;
  }
  const char* mediaClass = spa_dict_lookup(properties, PW_KEY_MEDIA_CLASS);
  const char* name = spa_dict_lookup(properties, PW_KEY_NODE_NAME);
  if (mediaClass == nullptr || name == nullptr || std::string_view(mediaClass) != "Audio/Sink") {
    return;
  }
  const char* description = spa_dict_lookup(properties, PW_KEY_NODE_DESCRIPTION);
  if (description == nullptr) {
    description = spa_dict_lookup(properties, PW_KEY_NODE_NICK);
  }
  static_cast<NodeListing*>(listing)->sinks.push_back({name, description != nullptr ? description : name});
}

std::vector<OutputDevice> pipeWireSinks() {
  if (!pipeWireMayListen()) {
    return {};
  }
  initialisePipeWire();
  NodeListing listing;
  pw_loop* loop = pw_loop_new(nullptr);
  if (loop == nullptr) {
    return {};
  }
  pw_context* context = pw_context_new(loop, nullptr, 0);
  pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
  if (core != nullptr) {
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = addIfSink;
    spa_hook registryListener{};
    pw_registry_add_listener(registry, &registryListener, &registryEvents, &listing);
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = [](void* self, std::uint32_t id, int sequence) {
      auto& found = *static_cast<NodeListing*>(self);
      found.done = found.done || (id == PW_ID_CORE && sequence == found.sync);
    };
    coreEvents.error = [](void* self, std::uint32_t id, int, int, const char*) {
      if (id == PW_ID_CORE) {
        static_cast<NodeListing*>(self)->failed = true;
      }
    };
    spa_hook coreListener{};
    pw_core_add_listener(core, &coreListener, &coreEvents, &listing);
    // The callbacks run only while the loop is iterated below, so the number is stored before an
    // answer can be compared with it.
    listing.sync = pw_core_sync(core, PW_ID_CORE, 0);

    const auto deadline = std::chrono::steady_clock::now() + kDeviceListingLimit;
    pw_loop_enter(loop);
    while (!listing.done && !listing.failed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        break;
      }
      const int iterated = pw_loop_iterate(loop, static_cast<int>(left.count()));
      // A signal that interrupts the wait is no failure: the loop goes round again with the time
      // left worked out afresh.
      if (iterated < 0 && iterated != -EINTR) {
        break;
      }
    }
    pw_loop_leave(loop);
    // The hooks and event tables are locals the library points into, so they are detached before
    // the registry and core go; the context and the loop they run on go last.
    spa_hook_remove(&coreListener);
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_core_disconnect(core);
  }
  if (context != nullptr) {
    pw_context_destroy(context);
  }
  pw_loop_destroy(loop);
  return listing.done && !listing.failed ? listing.sinks : std::vector<OutputDevice>{};
}

// ALSA's PCMs that play (those whose direction is not input only), as its configuration names them.
std::vector<OutputDevice> alsaPlaybackPcms() {
  std::vector<OutputDevice> pcms;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
    return pcms;
  }
  for (void** hint = hints; *hint != nullptr; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* description = snd_device_name_get_hint(*hint, "DESC");
    char* direction = snd_device_name_get_hint(*hint, "IOID");
    // ALSA gives no direction for a PCM that both plays and records.
    const bool plays = direction == nullptr || std::string_view(direction) == "Output";
    if (name != nullptr && plays && std::string_view(name) != kAlsaDefault) {
      std::string words = description != nullptr ? description : name;
      // Descriptions may span lines: "Card\nFront" becomes "Card Front".
      std::replace(words.begin(), words.end(), '\n', ' ');
      pcms.push_back({name, words});
    }
    // Each hint string is ours to free, and a missing one is null, which free accepts.
    std::free(name);
    std::free(description);
    std::free(direction);
  }
  snd_device_name_free_hint(hints);
  return pcms;
}

}  // namespace

std::vector<OutputDevice> outputDevices(AudioDriver driver) {
  std::vector<OutputDevice> devices{{std::string(), kDefaultDescription}};
  std::vector<OutputDevice> more;
  if (driver == AudioDriver::PipeWire) {
    more = pipeWireSinks();
  } else if (driver == AudioDriver::PulseAudio) {
    more = pulseAudioSinks();
  } else if (driver == AudioDriver::Alsa) {
    more = alsaPlaybackPcms();
  } else if (driver == AudioDriver::Jack) {
    more = jackPlaybackPairs();
  }
  devices.insert(devices.end(), more.begin(), more.end());
  return devices;
}

// Names must match exactly. The empty name is found through the entry outputDevices puts first; in
// an empty list not even that is found.
bool deviceListed(const std::vector<OutputDevice>& devices, const std::string& name) {
  return std::any_of(devices.begin(), devices.end(), [&name](const OutputDevice& device) { return device.name == name; });
}

/*
 * Builds the list of outputs a player can choose from for a given driver. The list starts with a
 * default entry, and PulseAudio's sinks or ALSA's playback PCMs follow it; other drivers get the
 * default entry alone. The PulseAudio query is asynchronous: the context's state callback asks for
 * the sinks once connected, a second callback collects them, and both report the end through the
 * done flag that the polling loop watches.
 */
#include "platform/output_devices.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

constexpr char kDefaultDescription[] = "Default output (follows the desktop)";
constexpr char kAlsaDefault[] = "default";
constexpr std::chrono::microseconds kOneMillisecond{1000};

// PulseAudio's sinks, asked on a main loop of our own that is given up at the deadline, so that a
// server that stopped answering costs no more than the limit.
struct SinkListing {
  std::vector<OutputDevice> sinks;
  bool done = false;
};

// Runs at each change of the context's state. The steps on the way to READY are passed over, while
// a failed or terminated context sets done, so that the loop need not sit out the deadline.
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
        // A nonzero last marks the end of the list or an error, and no sink comes with it.
        if (last != 0 || sink == nullptr) {
          found.done = true;
          return;
        }
        found.sinks.push_back({sink->name, sink->description != nullptr ? sink->description : sink->name});
      },
      listing);
  if (operation != nullptr) {
    // This gives up only our reference; the request itself goes on, and its answers still reach
    // the callback.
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
    // NOAUTOSPAWN keeps a mere listing from starting a sound server where none runs.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + kDeviceListingLimit;
      while (!listing.done) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is worked out afresh on each pass, so a stream of events cannot extend the
        // limit. Stopping below one millisecond also keeps a negative timeout, which would mean
        // waiting without end, from reaching pa_mainloop_prepare.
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
    // ALSA gives no IOID for a PCM that works in both directions, so null counts as playing.
    const bool plays = direction == nullptr || std::string_view(direction) == "Output";
    if (name != nullptr && plays && std::string_view(name) != kAlsaDefault) {
      std::string words = description != nullptr ? description : name;
      // ALSA's descriptions can run over several lines; here each becomes a single one.
      std::replace(words.begin(), words.end(), '\n', ' ');
      pcms.push_back({name, words});
    }
    // Each hint string is allocated for the caller, and free accepts the null ones. The hint array
    // has its own release function below.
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
  if (driver == AudioDriver::PulseAudio) {
    more = pulseAudioSinks();
  } else if (driver == AudioDriver::Alsa) {
    more = alsaPlaybackPcms();
  }
  devices.insert(devices.end(), more.begin(), more.end());
  return devices;
}

bool deviceListed(const std::vector<OutputDevice>& devices, const std::string& name) {
  return std::any_of(devices.begin(), devices.end(), [&name](const OutputDevice& device) { return device.name == name; });
}

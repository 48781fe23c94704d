#include "sound/output_stream.h"

#include "sound/jack_playback.h"
#include "threads/jack_clients.h"
#include "threads/thread_priority.h"

#include <fluidsynth.h>

#include <cstring>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace {

// The name PulseAudio's client library gives the thread that talks to the server.
constexpr std::string_view kPulseAudioClientThread = "threaded-ml";

// A setting FluidSynth refuses would leave the driver opening with what was there before (another
// driver, a buffer not asked for, another device): the row is then not opened at all, and
// FluidSynth's log says why.
bool set(fluid_settings_t* settings, const char* name, int value) {
  if (fluid_settings_setint(settings, name, value) == FLUID_OK) {
    return true;
  }
  fluid_log(FLUID_ERR, "FluidSynth refused the setting %s = %d", name, value);
  return false;
}

bool set(fluid_settings_t* settings, const char* name, const char* value) {
  if (fluid_settings_setstr(settings, name, value) == FLUID_OK) {
    return true;
  }
  fluid_log(FLUID_ERR, "FluidSynth refused the setting %s = %s", name, value);
  return false;
}

// The settings FluidSynth's driver for the row opens with. Under JACK, the outputs are joined to
// the system's playback ports, as a player expects of an instrument (unjoined, nothing would be
// heard), unless the player chose ports, which ZUMORI joins them to itself (JackPortJoin).
bool setDriver(fluid_settings_t* settings, const OutputAttempt& row, const std::string& device) {
  if (!set(settings, "audio.driver", row.driver)) {
    return false;
  }
  if (row.periodSize > 0 &&
      !(set(settings, "audio.period-size", row.periodSize) && set(settings, "audio.periods", row.periods))) {
    return false;
  }
  if (std::strcmp(row.driver, kAlsa) == 0 && !device.empty() && !set(settings, "audio.alsa.device", device.c_str())) {
    return false;
  }
  if (std::strcmp(row.driver, kJack) != 0) {
    return true;
  }
  return set(settings, "audio.jack.autoconnect", device.empty() ? 1 : 0) && set(settings, "audio.jack.id", "zumori");
}

}  // namespace

OutputStream::OutputStream(std::shared_ptr<SoundEngine> engine, std::unique_ptr<RestingRender> render)
    : engine_(std::move(engine)), render_(std::move(render)) {}

std::unique_ptr<OutputStream> OutputStream::open(std::shared_ptr<SoundEngine> engine, const OutputAttempt& row,
                                                 FluidLog::Errors errors, std::function<void()> overloaded,
                                                 std::function<void()> gone) {
  auto render = std::make_unique<RestingRender>(engine->synth, engine->notes, feedingOf(row), std::move(overloaded));
  std::unique_ptr<OutputStream> output(new OutputStream(engine, std::move(render)));
  auto tellGone = [stream = output.get(), gone = std::move(gone)] {
    stream->serverGone_ = true;
    if (gone) {
      gone();
    }
  };
  if (std::strcmp(row.driver, kPipeWire) == 0) {
    output->pipewire_ =
        PipeWireStream::open(*output->render_, engine->notes, row.periodSize, engine->device, std::move(tellGone));
    return output->pipewire_ ? std::move(output) : nullptr;
  }
  fluid_settings_t* settings = engine->synth.settings();
  const FluidLog::Capture capture(errors);
  if (std::strcmp(row.driver, kPulseAudio) == 0) {
    const std::set<pid_t> before = threadsOfThisProcess();
    output->pulseaudio_ =
        PulseAudioStream::open(*output->render_, engine->notes, row.periodSize, engine->device, std::move(tellGone));
    if (!output->pulseaudio_) {
      return nullptr;
    }
    // The client library's thread renders: at an ordinary priority it comes late on a busy machine,
    // and a small buffer runs dry. Left at that where the priority cannot be read.
    int priority = 0;
    if (fluid_settings_getint(settings, "audio.realtime-prio", &priority) == FLUID_OK) {
      makeRealTime(before, kPulseAudioClientThread, priority);
    } else {
      fluid_log(FLUID_ERR, "FluidSynth did not give its setting audio.realtime-prio");
    }
    const int granted = output->pulseaudio_->grantedFrames();
    if (output->pulseaudio_->intoTheDefaultInstead()) {
      output->said_ << QStringLiteral("the sink \"%1\" is not there: playing into the server's default")
                           .arg(QString::fromStdString(engine->device));
    }
    output->said_ << QStringLiteral("the server granted %1 frames (%2 ms) in all")
                         .arg(granted)
                         .arg(1000.0 * granted / Synthesiser::kSampleRate, 0, 'f', 1);
    return output;
  }
  output->jack_ = std::strcmp(row.driver, kJack) == 0;
  const bool joinedByUs = output->jack_ && !engine->device.empty();
  if (!setDriver(settings, row, engine->device)) {
    return nullptr;
  }
  {
    std::optional<JackClientTurn> turn;
    if (output->jack_) {
      // Not granted: JACK is as good as not answering, and the next try comes soon enough.
      if (!turn.emplace(JackClientTurn::kOpening)) {
        return nullptr;
      }
    }
    const auto open = [&output, settings] {
      output->driver_ = new_fluid_audio_driver2(settings, RestingRender::callback, output->render_.get());
      return output->driver_ != nullptr;
    };
    if (joinedByUs) {
      output->join_ = JackPortJoin::open(engine->device, open);
    } else {
      open();
    }
    // FluidSynth's JACK driver only logs its server's going away. Without the watch (a server
    // that went away as the output opened), a note left unheard still tells.
    if (output->jack_ && output->driver_ != nullptr) {
      output->jackWatch_ = JackServerWatch::open(std::move(tellGone));
    }
  }
  if (output->driver_ == nullptr) {
    return nullptr;
  }
  output->said_ = capture.said();
  if (output->join_) {
    output->said_ += output->join_->said();
  }
  return output;
}

OutputStream::~OutputStream() {
  render_->stop();
  pipewire_.reset();
  pulseaudio_.reset();
  if (driver_ != nullptr) {
    // Closed however long the turn takes: the driver calls into render_ until it is. Never on the
    // window's thread (see closeWithin).
    std::optional<JackClientTurn> turn;
    if (jack_) {
      turn.emplace();
    }
    jackWatch_.reset();
    join_.reset();
    delete_fluid_audio_driver(driver_);
  }
}

bool OutputStream::closeWithin(std::unique_ptr<OutputStream> output, std::chrono::milliseconds limit) {
  if (output == nullptr) {
    return true;
  }
  // Stopped here, so that an output that never closes renders nothing more from now on.
  output->render_->stop();
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([output = std::move(output), closed]() mutable {
    output.reset();
    closed->set_value();
  }).detach();
  return done.wait_for(limit) == std::future_status::ready;
}

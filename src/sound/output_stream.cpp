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

}  // namespace

OutputStream::OutputStream(std::shared_ptr<SoundEngine> engine, std::unique_ptr<RestingRender> render)
    : engine_(std::move(engine)), render_(std::move(render)) {}

std::unique_ptr<OutputStream> OutputStream::open(std::shared_ptr<SoundEngine> engine, const OutputAttempt& row,
                                                 FluidLog::Errors errors, std::function<void()> overloaded) {
  auto render = std::make_unique<RestingRender>(engine->synth, engine->notes, feedingOf(row), std::move(overloaded));
  std::unique_ptr<OutputStream> output(new OutputStream(engine, std::move(render)));
  if (std::strcmp(row.driver, kPipeWire) == 0) {
    output->pipewire_ = PipeWireStream::open(*output->render_, engine->notes, row.periodSize, engine->device);
    return output->pipewire_ ? std::move(output) : nullptr;
  }
  fluid_settings_t* settings = engine->synth.settings();
  if (std::strcmp(row.driver, kPulseAudio) == 0) {
    const std::set<pid_t> before = threadsOfThisProcess();
    output->pulseaudio_ =
        PulseAudioStream::open(*output->render_, engine->notes, row.periodSize, engine->device);
    if (!output->pulseaudio_) {
      return nullptr;
    }
    // The client library's thread renders: at an ordinary priority it comes late on a busy machine,
    // and a small buffer runs dry.
    int priority = 0;
    fluid_settings_getint(settings, "audio.realtime-prio", &priority);
    makeRealTime(before, kPulseAudioClientThread, priority);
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
  fluid_settings_setstr(settings, "audio.driver", row.driver);
  if (row.periodSize > 0) {
    fluid_settings_setint(settings, "audio.period-size", row.periodSize);
    fluid_settings_setint(settings, "audio.periods", row.periods);
  }
  if (std::strcmp(row.driver, kAlsa) == 0 && !engine->device.empty()) {
    fluid_settings_setstr(settings, "audio.alsa.device", engine->device.c_str());
  }
  // Under JACK, the outputs are joined to the system's playback ports, as a player expects of an
  // instrument (unjoined, nothing would be heard), or to the ports the player chose.
  const bool joinedByUs = output->jack_ && !engine->device.empty();
  fluid_settings_setint(settings, "audio.jack.autoconnect", joinedByUs ? 0 : 1);
  fluid_settings_setstr(settings, "audio.jack.id", "zumori");
  const FluidLog::Capture capture(errors);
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

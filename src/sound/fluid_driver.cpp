#include "sound/fluid_driver.h"

#include "sound/synth_settings.h"
#include "threads/jack_clients.h"

#include <fluidsynth.h>

#include <optional>
#include <utility>

namespace {

// The settings FluidSynth's driver for the row opens with. Under JACK, the outputs are joined to
// the system's playback ports, as a player expects of an instrument (unjoined, nothing would be
// heard), unless the player chose ports, which ZUMORI joins them to itself (JackPortJoin). A setting
// FluidSynth refused would leave the driver opening with what was there before (another driver, a
// buffer not asked for, another device): the row is then not opened at all.
bool setDriver(fluid_settings_t* settings, const OutputAttempt& row, const std::string& device) {
  if (!setSetting(settings, "audio.driver", driverName(row))) {
    return false;
  }
  if (row.periodSize > 0 && !(setSetting(settings, "audio.period-size", row.periodSize) &&
                              setSetting(settings, "audio.periods", row.periods))) {
    return false;
  }
  if (row.driver == AudioDriver::Alsa && !device.empty() &&
      !setSetting(settings, "audio.alsa.device", device.c_str())) {
    return false;
  }
  if (row.driver != AudioDriver::Jack) {
    return true;
  }
  return setSetting(settings, "audio.jack.autoconnect", device.empty() ? 1 : 0) &&
         setSetting(settings, "audio.jack.id", "zumori");
}

}  // namespace

std::unique_ptr<FluidDriver> FluidDriver::open(fluid_settings_t* settings, RestingRender& render,
                                               const OutputAttempt& row, const std::string& device,
                                               FluidLog::Errors errors, std::function<void()> gone,
                                               QStringList& said) {
  std::unique_ptr<FluidDriver> output(new FluidDriver(row.driver == AudioDriver::Jack));
  const bool joinedByUs = output->jack_ && !device.empty();
  const FluidLog::Capture capture(errors);
  if (!setDriver(settings, row, device)) {
    return nullptr;
  }
  std::optional<JackClientTurn> turn;
  if (output->jack_) {
    // Not granted: JACK is as good as not answering, and the next try comes soon enough.
    if (!turn.emplace(JackClientTurn::kOpening)) {
      return nullptr;
    }
  }
  const auto open = [&output, &render, settings] {
    output->driver_ = new_fluid_audio_driver2(settings, RestingRender::callback, &render);
    return output->driver_ != nullptr;
  };
  if (joinedByUs) {
    output->join_ = JackPortJoin::open(device, open);
  } else {
    open();
  }
  if (output->driver_ == nullptr) {
    return nullptr;
  }
  // FluidSynth's JACK driver only logs its server's going away. Without the watch (a server that
  // went away as the output opened), a note left unheard still tells.
  if (output->jack_) {
    output->jackWatch_ = JackServerWatch::open(std::move(gone));
  }
  said += capture.said();
  if (output->join_) {
    said += output->join_->said();
  }
  return output;
}

FluidDriver::~FluidDriver() {
  if (driver_ == nullptr) {
    return;
  }
  // Closed however long the turn takes: the driver calls into the render until it is. Never on
  // the window's thread (see OutputStream::closeWithin).
  std::optional<JackClientTurn> turn;
  if (jack_) {
    turn.emplace();
  }
  jackWatch_.reset();
  join_.reset();
  delete_fluid_audio_driver(driver_);
}

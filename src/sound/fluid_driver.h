#pragma once
// FluidSynth's own audio driver for a row of the output table (ALSA or JACK), rendering through
// the output's RestingRender. Under JACK it is opened and closed in JACK's turn (jack_clients.h),
// joined to the ports the player chose, and watched for its server going away, which FluidSynth's
// driver only writes in its log.
#include "sound/fluid_log.h"
#include "sound/jack_playback.h"
#include "sound/output_backend.h"
#include "sound/output_table.h"
#include "sound/resting_render.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

struct _fluid_audio_driver_t;
struct _fluid_hashtable_t;

class FluidDriver : public OutputBackend {
public:
  // Opens the row's driver on the synthesiser's settings into device (empty: the default), or
  // returns nothing. gone is called once, on JACK's thread, when JACK's server goes away. said
  // gets what the driver and the port joining said while it opened.
  static std::unique_ptr<FluidDriver> open(_fluid_hashtable_t* settings, RestingRender& render,
                                           const OutputAttempt& row, const std::string& device,
                                           FluidLog::Errors errors, std::function<void()> gone, QStringList& said);
  ~FluidDriver() override;

private:
  explicit FluidDriver(bool jack) : jack_(jack) {}

  _fluid_audio_driver_t* driver_ = nullptr;
  bool jack_;
  std::unique_ptr<JackPortJoin> join_;  // its ports joined to those the player chose
  std::unique_ptr<JackServerWatch> jackWatch_;
};

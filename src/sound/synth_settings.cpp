#include "sound/synth_settings.h"

#include <fluidsynth.h>

void applySynthSettings(fluid_settings_t* settings) {
  fluid_settings_setnum(settings, "synth.sample-rate", kSynthSampleRate);
  fluid_settings_setint(settings, "synth.polyphony", kSynthPolyphony);
  fluid_settings_setint(settings, "synth.midi-channels", kSynthChannels);
  // Only the samples of the selected instrument are read into memory: FluidR3 GM is 145 MB.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
}

/*
 * Writes values into a FluidSynth settings object through one checked overload for each value
 * type, logging a refusal with its name and value. applySynthSettings uses them to set the rate,
 * voices, channels and sample loading together.
 */
#include "sound/synth_settings.h"

#include <fluidsynth.h>

bool setSetting(fluid_settings_t* settings, const char* name, int value) {
  if (fluid_settings_setint(settings, name, value) == FLUID_OK) {
    return true;
  }
  fluid_log(FLUID_ERR, "FluidSynth refused the setting %s = %d", name, value);
  return false;
}

bool setSetting(fluid_settings_t* settings, const char* name, double value) {
  if (fluid_settings_setnum(settings, name, value) == FLUID_OK) {
    return true;
  }
  fluid_log(FLUID_ERR, "FluidSynth refused the setting %s = %g", name, value);
  return false;
}

bool setSetting(fluid_settings_t* settings, const char* name, const char* value) {
  if (fluid_settings_setstr(settings, name, value) == FLUID_OK) {
    return true;
  }
  fluid_log(FLUID_ERR, "FluidSynth refused the setting %s = %s", name, value);
  return false;
}

// Stops at the first refusal, leaving the later settings as they were. The rate is cast to double
// to pick the setnum overload, as FluidSynth holds it as a floating-point setting.
bool applySynthSettings(fluid_settings_t* settings) {
  // Only the samples of the selected instrument are read into memory: FluidR3 GM is 145 MB.
  return setSetting(settings, "synth.sample-rate", static_cast<double>(kSynthSampleRate)) &&
         setSetting(settings, "synth.polyphony", kSynthPolyphony) &&
         setSetting(settings, "synth.midi-channels", kSynthChannels) &&
         setSetting(settings, "synth.dynamic-sample-loading", 1);
}

#pragma once
// The synthesiser and the count of the notes started on it: what every thread of the player and
// every output shares, kept alive by whoever still uses it (an output left to close on its own
// after the player is gone renders from a live synthesiser).
#include "sound/output_clock.h"
#include "sound/resting_render.h"
#include "sound/synthesiser.h"

#include <string>

struct SoundEngine {
  Synthesiser synth;
  NoteCount notes;
  // The device the player chose for the driver they chose, in that driver's own terms (a PipeWire
  // node.name, a PulseAudio sink's name, an ALSA PCM, the left one of a pair of JACK ports); empty
  // for the desktop's default, and always with the automatic choice of driver. Set before any
  // output opens.
  std::string device;
  // The time the outputs' keeper retries and looks for calm by.
  OutputClock outputClock;
};

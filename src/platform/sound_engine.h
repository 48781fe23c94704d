#pragma once
// The synthesiser and the count of the notes started on it: what every thread of the player and
// every output shares, kept alive by whoever still uses it (an output left to close on its own
// after the player is gone renders from a live synthesiser).
#include "platform/resting_render.h"
#include "platform/synthesiser.h"

#include <string>

struct SoundEngine {
  Synthesiser synth;
  NoteCount notes;
  // The PipeWire sink the player chose, by its node.name, the PulseAudio sink, by its name, and
  // the JACK ports, by the left one's name; empty for the desktop's default. Set before any output
  // opens. FluidSynth's ALSA driver finds its device in synth's settings.
  std::string pipeWireTarget;
  std::string pulseAudioSink;
  std::string jackPorts;
};

#pragma once
// The synthesiser and the count of the notes started on it: what every thread of the player and
// every output shares, kept alive by whoever still uses it (an output left to close on its own
// after the player is gone renders from a live synthesiser).
#include "platform/resting_render.h"
#include "platform/synthesiser.h"

struct SoundEngine {
  Synthesiser synth;
  NoteCount notes;
};

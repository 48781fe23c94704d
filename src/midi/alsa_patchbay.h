#pragma once
// The ALSA sequencer's patchbay side, as aconnect sees it: ports, devices, subscriptions.
#include "midi/midi_patchbay.h"

#include <memory>

// Throws MidiUnavailable when there is no sequencer (no /dev/snd/seq: the snd-seq module is not
// loaded, or the machine has no sound at all).
std::unique_ptr<MidiPatchbay> openAlsaPatchbay();

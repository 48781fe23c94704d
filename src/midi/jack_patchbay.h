#pragma once
// A JACK server's patchbay side, as jack_lsp and jack_connect see it: ports, physical ports,
// connections.
#include "midi/midi_patchbay.h"

#include <memory>

// Throws MidiUnavailable when no JACK server runs. Never starts one, and says nothing on standard
// error while it looks.
std::unique_ptr<MidiPatchbay> openJackPatchbay();

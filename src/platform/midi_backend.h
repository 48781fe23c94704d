#pragma once
// Which MIDI systems ZUMORI opens its ports on, as chosen with --midi=auto|alsa|jack|none.
#include <optional>
#include <string_view>

enum class MidiBackend {
  Auto,  // whatever is there: the ALSA sequencer, and JACK too when a JACK server runs
  Alsa,
  Jack,
  None,
};

// The backend a --midi= value names, or nothing when it names none.
std::optional<MidiBackend> midiBackendNamed(std::string_view name);
std::string_view nameOf(MidiBackend backend);

#include "midi/midi_backend.h"

// The written names are the settings file's and the command line's: one table for both.
std::optional<MidiBackend> midiBackendNamed(std::string_view name) { return choiceNamed(kMidiBackendNames, name); }

std::string_view nameOf(MidiBackend backend) {
  const std::string_view name = nameOf(kMidiBackendNames, backend);
  return name.empty() ? std::string_view("?") : name;
}

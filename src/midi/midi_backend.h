#pragma once
// Which MIDI systems ZUMORI opens its ports on, as chosen with --midi=auto|alsa|jack|none.
#include "core/named_choice.h"

#include <array>
#include <optional>
#include <string_view>

enum class MidiBackend {
  Auto,  // whatever is there: the ALSA sequencer, and JACK too when a JACK server runs
  Alsa,
  Jack,
  None,
};

inline constexpr std::array<NamedChoice<MidiBackend>, 4> kMidiBackendNames{{
    {MidiBackend::Auto, "auto"},
    {MidiBackend::Alsa, "alsa"},
    {MidiBackend::Jack, "jack"},
    {MidiBackend::None, "none"},
}};

// An open MIDI system's name for the player: short (beside a port in a list) or as a sentence says it.
enum class MidiSystemWording { Short, InSentence };
constexpr std::string_view midiSystemName(MidiBackend system, MidiSystemWording wording) {
  if (system == MidiBackend::Alsa) {
    return wording == MidiSystemWording::Short ? "ALSA" : "the ALSA sequencer";
  }
  return "JACK";
}

// The backend a --midi= value names, or nothing when it names none.
std::optional<MidiBackend> midiBackendNamed(std::string_view name);
std::string_view nameOf(MidiBackend backend);

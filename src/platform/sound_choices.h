#pragma once
// The player's choices about sound that the command line and the preferences share: which audio
// driver FluidSynth plays through, which MIDI system ZUMORI connects to, and whether ZUMORI sounds
// at all. Each choice has one written name, used on the command line and in the settings file.
#include "platform/midi_backend.h"

#include <array>
#include <optional>
#include <string_view>

enum class AudioDriver { Automatic, PipeWire, PulseAudio, Alsa, Jack };
// Off is for players who drive another synthesiser over MIDI.
enum class OwnSound { On, Off };

template <typename Choice>
struct NamedChoice {
  Choice choice;
  std::string_view name;
};

// The drivers' names are the output table's: FluidSynth's own values of its "audio.driver" setting,
// and "pipewire" for ZUMORI's own PipeWire output. "auto" tries them in the table's order.
inline constexpr std::array<NamedChoice<AudioDriver>, 5> kAudioDriverNames{{
    {AudioDriver::Automatic, "auto"},
    {AudioDriver::PipeWire, "pipewire"},
    {AudioDriver::PulseAudio, "pulseaudio"},
    {AudioDriver::Alsa, "alsa"},
    {AudioDriver::Jack, "jack"},
}};

inline constexpr std::array<NamedChoice<MidiBackend>, 4> kMidiBackendNames{{
    {MidiBackend::Auto, "auto"},
    {MidiBackend::Alsa, "alsa"},
    {MidiBackend::Jack, "jack"},
    {MidiBackend::None, "none"},
}};

inline constexpr std::array<NamedChoice<OwnSound>, 2> kOwnSoundNames{{
    {OwnSound::On, "on"},
    {OwnSound::Off, "off"},
}};

template <typename Choice, std::size_t Count>
constexpr std::optional<Choice> choiceNamed(const std::array<NamedChoice<Choice>, Count>& names,
                                            std::string_view name) {
  for (const auto& row : names) {
    if (row.name == name) {
      return row.choice;
    }
  }
  return std::nullopt;
}

template <typename Choice, std::size_t Count>
constexpr std::string_view nameOf(const std::array<NamedChoice<Choice>, Count>& names, Choice choice) {
  for (const auto& row : names) {
    if (row.choice == choice) {
      return row.name;
    }
  }
  return {};
}

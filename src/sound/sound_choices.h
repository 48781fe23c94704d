#pragma once
// The player's choices about sound that the command line and the preferences share: which audio
// driver FluidSynth plays through, and whether ZUMORI sounds at all. Each choice has one written
// name, used on the command line and in the settings file.
#include "core/named_choice.h"

#include <array>

enum class AudioDriver { Automatic, PipeWire, PulseAudio, Alsa, Jack };
// Off is for players who drive another synthesiser over MIDI.
enum class OwnSound { On, Off };

// The drivers' names are the output table's: FluidSynth's own values of its "audio.driver" setting,
// and "pipewire" for ZUMORI's own PipeWire output. "auto" tries them in the table's order.
inline constexpr std::array<NamedChoice<AudioDriver>, 5> kAudioDriverNames{{
    {AudioDriver::Automatic, "auto"},
    {AudioDriver::PipeWire, "pipewire"},
    {AudioDriver::PulseAudio, "pulseaudio"},
    {AudioDriver::Alsa, "alsa"},
    {AudioDriver::Jack, "jack"},
}};

inline constexpr std::array<NamedChoice<OwnSound>, 2> kOwnSoundNames{{
    {OwnSound::On, "on"},
    {OwnSound::Off, "off"},
}};

#pragma once
// The devices an audio driver can play into, for the player to choose one: the desktop's default
// first, then what the driver's own system lists. Asking a sound server takes time, so this is
// called off the window's thread.
#include "sound/output_device.h"
#include "sound/sound_choices.h"

#include <string>
#include <vector>

// The default (name empty) first, then PipeWire's or PulseAudio's sinks, ALSA's playback PCMs, or
// JACK's input ports two by two (jack_playback.h). The automatic choice offers only the default. A
// server that does not answer within kDeviceListingLimit lists only the default. Blocks: never call
// it on the window's thread.
std::vector<OutputDevice> outputDevices(AudioDriver driver);

// Whether the device of that name is among those listed; the default always is.
bool deviceListed(const std::vector<OutputDevice>& devices, const std::string& name);

#pragma once
// The synthesiser's settings that make its sound: one place for the live sound and an offline
// render of a take, so that a saved take sounds as it was heard.
struct _fluid_hashtable_t;

inline constexpr int kSynthSampleRate = 48000;
inline constexpr int kSynthPolyphony = 256;  // keyboard notes overlap by design, so many voices really sound
// MIDI's sixteen: the player's own on the first, a MIDI file played back on the others. No more:
// FluidSynth's file player silences a synthesiser's channels at a stop with an array of sixteen.
inline constexpr int kSynthChannels = 16;

// settings is a fluid_settings_t*. False when FluidSynth refused one, which its log then says: a
// synthesiser made anyway would sound otherwise than asked (another rate, too few voices).
bool applySynthSettings(_fluid_hashtable_t* settings);

// One setting, checked: false, and FluidSynth's log says which, when FluidSynth refuses it.
bool setSetting(_fluid_hashtable_t* settings, const char* name, int value);
bool setSetting(_fluid_hashtable_t* settings, const char* name, double value);
bool setSetting(_fluid_hashtable_t* settings, const char* name, const char* value);

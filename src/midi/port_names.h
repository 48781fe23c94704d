#pragma once
// The names other programs and the player see ZUMORI's MIDI ports by, on the ALSA sequencer and on
// JACK alike. RtMidi makes a client of its own for each direction: named apart, they are told apart
// in every patchbay (and JACK would not take the same name twice).
inline constexpr char kInputClient[] = "ZUMORI in";
inline constexpr char kOutputClient[] = "ZUMORI out";
inline constexpr char kInputPort[] = "MIDI in";
inline constexpr char kOutputPort[] = "MIDI out";

#pragma once
// A song written back as the plainest MIDI file there is, for FluidSynth's player: format 0, one
// track of channel messages with their status always given, one fixed tempo and a tick of 100
// microseconds. FluidSynth's own parser only ever reads a file of ours.
#include "playback/song.h"

#include <QByteArray>

inline constexpr std::chrono::microseconds kSongTickLength{100};

QByteArray songMidiBytes(const Song& song);

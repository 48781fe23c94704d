#pragma once
// A SoundFont small enough to write in a test: one short looped sample, one instrument, and a
// preset of bank 0 for each General MIDI program asked for. FluidSynth loads and plays it.
#include <QByteArray>

#include <vector>

// programs are General MIDI's 1..128; name goes into the INAM header field (empty: none).
QByteArray tinySoundFont(const QByteArray& name, const std::vector<int>& programs);

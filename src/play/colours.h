#pragma once
// Every pad's two colours follow from the pitch class of its base note.
#include <QColor>

#include <cstdint>

struct PadColours {
  QColor rest;
  QColor highlight;
};

// C♯, D♯, F♯, G♯ or A♯: the black keys, the small pads.
bool isSharp(std::int64_t note);

// Colours of the pitch class of note (note modulo 12, 0 being C); negative notes wrap the same way.
const PadColours& coloursOf(std::int64_t note);

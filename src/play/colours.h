#pragma once
// Every pad's two colours follow from the pitch class of its base note.
#include <cstdint>

// An opaque colour.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PadColours {
  Rgb rest;
  Rgb highlight;
};

// C♯, D♯, F♯, G♯ or A♯: the black keys, the small pads.
bool isSharp(std::int64_t note);

// Colours of the pitch class of note; negative notes wrap the same way.
const PadColours& coloursOf(std::int64_t note);

// How far apart two colours are for the eye, as the Web Content Accessibility Guidelines measure it:
// from 1 (the same) to 21 (black on white). Text is readable on a colour from 4.5.
double contrastRatio(Rgb first, Rgb second);

// Black or white, whichever reads better on fill. One of the two is always at least 4.58:1.
Rgb readableTextOn(Rgb fill);

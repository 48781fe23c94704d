#pragma once
// "Randam Hit": a random black-key note or C-major triad in one of three octaves.
#include "core/random_source.h"

#include <array>
#include <cstdint>

// The six values a press derives from its six draws, in draw order.
struct RandomFigure {
  std::int64_t root;      // scale degree of the triad's root, 0 = C .. 6 = B
  std::int64_t order;     // which of the six orders the triad's tones are played in
  std::int64_t pattern;   // timer period only
  std::int64_t selector;  // 0..4: one black-key note; 5 and up: a triad
  std::int64_t octave;    // 0: up an octave; 1: down an octave; otherwise no transposition
  std::int64_t factor;    // timer period only

  static RandomFigure draw(RandomSource& random);
  bool isTriad() const;
  std::int64_t transposition() const;
};

// Semitones above C of the triad tone (0, 1 or 2) in the given order. Degrees past B are the
// C-major tone an octave up, so a triad on G is G, B, D: the C below the root that a bare scale
// lookup would give makes no triad at all. An order or tone out of range gives 0.
std::int64_t Onpu(std::int64_t root, std::int64_t order, std::int64_t tone);

// Semitones above C of the black-key note a selector of 0..4 picks.
std::int64_t blackKeyInterval(std::int64_t selector);

// One tone of the figure: its interval above middle C before transposition, and the period the
// figure timer takes after it (the figure's rhythm, which nothing plays).
struct FigureTone {
  std::int64_t interval;
  int timerPeriodMs;
};

// A single black-key note or a triad's three tones, in playing order.
struct FigureTones {
  std::array<FigureTone, 3> tones;
  std::size_t count;
};

FigureTones tonesOf(const RandomFigure& figure);

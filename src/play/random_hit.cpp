#include "play/random_hit.h"

#include "settings/notes.h"

#include <cmath>

namespace {

constexpr std::int64_t kLastSingleSelector = 4;
constexpr int kShortPeriodMs = 500;
constexpr int kLongPeriodMs = 1000;

// Degree steps of the triad's root (0), third (2) and fifth (4), in the six orders.
constexpr std::array<std::array<std::int64_t, 3>, 6> kTriadOrders = {{
    {0, 2, 4}, {0, 4, 2}, {2, 0, 4}, {2, 4, 0}, {4, 2, 0}, {4, 0, 2},
}};

constexpr std::array<std::int64_t, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<std::int64_t, 5> kBlackKeys = {1, 3, 6, 8, 10};

// The pattern under which a tone of the figure gets the long timer period: a single note when
// pattern is 1; triad tones 0, 1, 2 when pattern is 1, 2, 0.
constexpr std::array<std::int64_t, 3> kLongPatternOfTone = {1, 2, 0};
constexpr std::int64_t kLongPatternOfSingleNote = 1;

std::int64_t truncated(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

}  // namespace

RandomFigure RandomFigure::draw(RandomSource& random) {
  RandomFigure figure{};
  figure.root = truncated(7 * random.next());
  figure.order = truncated(6 * random.next());
  figure.pattern = truncated(3 * random.next());
  figure.selector = truncated(12 * random.next());
  figure.octave = truncated(5 * random.next());
  figure.factor = truncated((1 + 3 * random.next()) / 3);
  return figure;
}

bool RandomFigure::isTriad() const { return selector > kLastSingleSelector; }

std::int64_t RandomFigure::transposition() const {
  switch (octave) {
    case 0: return kOctave;
    case 1: return -kOctave;
    default: return 0;
  }
}

std::int64_t Onpu(std::int64_t root, std::int64_t order, std::int64_t tone) {
  if (order < 0 || order >= std::ssize(kTriadOrders) || tone < 0 || tone > 2) {
    return 0;
  }
  const std::int64_t degree = root + kTriadOrders[order][tone];
  if (degree < 0) {
    return 0;
  }
  const auto scaleSize = std::ssize(kMajorScale);
  return kOctave * (degree / scaleSize) + kMajorScale[degree % scaleSize];
}

std::int64_t blackKeyInterval(std::int64_t selector) {
  return selector >= 0 && selector < std::ssize(kBlackKeys) ? kBlackKeys[selector] : 0;
}

FigureTones tonesOf(const RandomFigure& figure) {
  // The timer has no action: the period is kept only as the figure's rhythm, heard by no one.
  const auto period = [&figure](std::int64_t longPattern) {
    return static_cast<int>(figure.factor) * (figure.pattern == longPattern ? kLongPeriodMs : kShortPeriodMs);
  };
  FigureTones figureTones{};
  if (figure.isTriad()) {
    for (std::size_t tone = 0; tone < figureTones.tones.size(); ++tone) {
      const auto toneIndex = static_cast<std::int64_t>(tone);
      figureTones.tones[tone] = {Onpu(figure.root, figure.order, toneIndex), period(kLongPatternOfTone[tone])};
    }
    figureTones.count = figureTones.tones.size();
  } else {
    figureTones.tones[0] = {blackKeyInterval(figure.selector), period(kLongPatternOfSingleNote)};
    figureTones.count = 1;
  }
  return figureTones;
}

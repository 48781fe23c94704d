#pragma once
// The player actions of the storm, drawn from a seeded generator: the same seed gives the same
// actions, so a failing storm can be replayed and shrunk without keeping its history in memory.
#include "storm/rules_model.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace storm {

struct Action {
  enum class Kind {
    Click,  // a left click at a point of the content area, which may lie outside it
    Key,    // a key press and release through the window
    Bar,    // a scroll bar moved to a value with its arrow buttons
  };
  Kind kind = Kind::Click;
  QPoint point{};
  int qtKey = 0;
  QString text{};
  Qt::KeyboardModifiers modifiers{};
  bool pitchBar = false;
  int value = 0;
  // If the click opens the instrument popup: the item then chosen with the keyboard, or -1 to
  // close it with Escape.
  int item = -1;
  Dice dice{};  // scripted for a random hit the action may cause
};
std::ostream& operator<<(std::ostream& out, const Action& action);

// Shapes the generator aims at: the controls' rectangles, pads marked round.
struct Aim {
  QRect rect;
  bool round;
};

class ActionSource {
public:
  ActionSource(std::uint64_t seed, std::vector<Aim> aims);
  Action next();

private:
  QPoint anyPoint();
  QPoint nearEdge();
  QPoint inside(const QRect& rect);
  Action key();
  Action oddKey();
  double die();
  int uniform(int low, int high);  // both ends included

  std::mt19937_64 engine_;
  std::vector<Aim> aims_;
};

}  // namespace storm

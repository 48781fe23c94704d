#include "app/placement.h"

#include <algorithm>
#include <array>

namespace {

// Moves a start coordinate so that [start, start + length) lies within [low, high], if it can.
int within(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length + 1)); }

}  // namespace

std::optional<QPoint> placeClearOf(const QRect& keepClear, const QSize& box, const QRect& screen) {
  const int acrossX =
      within(keepClear.x() + (keepClear.width() - box.width()) / 2, box.width(), screen.left(), screen.right());
  const int acrossY =
      within(keepClear.y() + (keepClear.height() - box.height()) / 2, box.height(), screen.top(), screen.bottom());
  const std::array sides = {
      QPoint(acrossX, keepClear.bottom() + 1),           // below: the menu bar and the title stay in view
      QPoint(acrossX, keepClear.top() - box.height()),   // above
      QPoint(keepClear.right() + 1, acrossY),            // to the right
      QPoint(keepClear.left() - box.width(), acrossY),   // to the left
  };
  for (const QPoint& corner : sides) {
    if (screen.contains(QRect(corner, box))) {
      return corner;
    }
  }
  return std::nullopt;
}

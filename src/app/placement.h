#pragma once
// Where a message box goes so that it hides none of the instrument: clicks on a box covering the
// pads would go to the box, not to the pads.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// The top-left corner for a box of the given size that stays clear of keepClear and wholly on the
// screen: below it, else above, to the right, to the left, each centred along that side as far as
// the screen allows. None when no side has room.
std::optional<QPoint> placeClearOf(const QRect& keepClear, const QSize& box, const QRect& screen);

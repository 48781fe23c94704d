// Where a report box goes: clear of the window, on the screen, or left to the desktop.
#include "app/placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
  const char* where;
  QRect window;
  std::optional<QPoint> corner;
};

const QRect kScreen(0, 0, 1280, 800);
const QSize kBox(500, 114);

class BoxPlacement : public ::testing::TestWithParam<Case> {};

TEST_P(BoxPlacement, StaysClearOfTheWindowAndOnTheScreen) {
  const Case& c = GetParam();
  const auto corner = placeClearOf(c.window, kBox, kScreen);
  EXPECT_EQ(corner, c.corner);
  if (corner) {
    EXPECT_FALSE(QRect(*corner, kBox).intersects(c.window));
    EXPECT_TRUE(kScreen.contains(QRect(*corner, kBox)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BoxPlacement,
    ::testing::Values(
        // The window as an X server without a window manager shows it, and centred on the screen.
        Case{"TopLeft", QRect(0, 0, 1050, 504), QPoint(275, 504)},
        Case{"Centred", QRect(115, 148, 1050, 504), QPoint(390, 652)},
        // No room below: above, centred over it.
        Case{"NearTheBottom", QRect(115, 290, 1050, 504), QPoint(390, 176)},
        // No room above or below: beside it, the right side first, then the left.
        Case{"TallAtTheLeft", QRect(0, 0, 700, 800), QPoint(700, 343)},
        Case{"TallAtTheRight", QRect(580, 0, 700, 800), QPoint(80, 343)},
        // Centred along a side only as far as the screen allows.
        Case{"HalfOffTheLeftEdge", QRect(-300, 0, 500, 300), QPoint(0, 300)},
        // Nowhere to go: the desktop decides.
        Case{"FillsTheScreen", QRect(0, 0, 1280, 800), std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.where); });

}  // namespace

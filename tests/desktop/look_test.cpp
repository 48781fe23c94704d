// How the window looks on a screen: pads smooth and round at every scale, and the README's
// screenshot, taken from the real window.
#include "instrument_fixture.h"
#include "scoped_environment.h"

#include "play/pads.h"
#include "settings/musical_state.h"
#include "window/controls.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The share of a device pixel that lies inside an ellipse given in logical coordinates.
double coverage(const QRectF& ellipse, double scale, QPoint devicePixel) {
  constexpr int kSamples = 8;  // per side of the pixel
  int inside = 0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      const double x = (devicePixel.x() + (i + 0.5) / kSamples) / scale;
      const double y = (devicePixel.y() + (j + 0.5) / kSamples) / scale;
      const double dx = (x - ellipse.center().x()) / (ellipse.width() / 2);
      const double dy = (y - ellipse.center().y()) / (ellipse.height() / 2);
      inside += dx * dx + dy * dy <= 1.0 ? 1 : 0;
    }
  }
  return double(inside) / (kSamples * kSamples);
}

// How far, from 0 to 1 in the worst channel, got is from colour laid over black at the given share.
double distance(QColor got, QColor colour, double share) {
  return std::max({std::abs(got.redF() - share * colour.redF()), std::abs(got.greenF() - share * colour.greenF()),
                   std::abs(got.blueF() - share * colour.blueF())});
}

// Where the other controls paint, in the content area's logical pixels.
QRegion paintedByOthers(QWidget& content, const QWidget& pad) {
  QRegion others;
  for (auto* sibling : content.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (sibling != &pad && sibling->isVisible()) {
      others += sibling->mask().isEmpty() ? QRegion(sibling->geometry()) : sibling->mask().translated(sibling->pos());
    }
  }
  return others;
}

}  // namespace

// The whole instrument on a screen of the given scale factor, as Qt applies it to every window.
class Scaled : public InstrumentTest, public ::testing::WithParamInterface<double> {
protected:
  void SetUp() override {
    environment_.set("QT_SCALE_FACTOR", std::to_string(GetParam()));
    InstrumentTest::SetUp();
  }

private:
  ScopedEnvironment environment_;  // put back after the instrument has closed
};

// Every device pixel of every pad shows the share of the pad's colour that the true circle covers
// of it: a hard-edged circle, one cut by its mask, or one painted at 1× and blown up, each miss
// by half a colour or more on its edge.
TEST_P(Scaled, PadsAreSmoothCirclesDrawnAtDevicePixels) {
  const double scale = GetParam();
  const QImage shot = content().grab().toImage();
  ASSERT_EQ(shot.size(), content().size() * scale);
  for (const Pad& pad : kPads) {
    auto& oval = control<Oval>(content(), pad.name);
    const QRect square(oval.pos(), oval.size());
    const QRegion others = paintedByOthers(content(), oval);
    // Inside the thin black ring, which the black background hides.
    const QRectF fill = QRectF(square).adjusted(1, 1, -1, -1);
    const QRect devicePixels =
        QRect(square.topLeft() * scale, square.size() * scale).intersected(QRect(QPoint(0, 0), shot.size()));
    double worst = 0;
    int edgePixels = 0;
    for (int y = devicePixels.top(); y <= devicePixels.bottom(); ++y) {
      for (int x = devicePixels.left(); x <= devicePixels.right(); ++x) {
        if (others.contains(QPoint(int(std::floor(x / scale)), int(std::floor(y / scale))))) {
          continue;
        }
        const double share = coverage(fill, scale, {x, y});
        worst = std::max(worst, distance(shot.pixelColor(x, y), oval.fillColor(), share));
        edgePixels += share > 0.1 && share < 0.9 ? 1 : 0;
      }
    }
    EXPECT_LT(worst, 0.2) << pad.name;
    EXPECT_GT(edgePixels, 0) << pad.name;
  }
}

// The mask stays in logical pixels: round for the mouse whatever the scale.
TEST_P(Scaled, AClickInAPadsCornerFallsThroughAndOneOnItsRimPlays) {
  takeCalls();  // those of start-up
  clickAt("Oval1", QPoint(70, 70));  // nothing lies below this corner
  EXPECT_TRUE(takeCalls().empty());
  clickAt("Oval1", QPoint(36, 1));
  EXPECT_THAT(takeCalls(), ::testing::Contains(PlayerCall::on(60, state().MyVelocity)));
}

INSTANTIATE_TEST_SUITE_P(Screens, Scaled, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "AtScale" + std::to_string(int(info.param));
                         });

using Screenshot = InstrumentTest;

// The README shows the real window: the test takes the picture, and the committed copy must still
// show what the window shows.
TEST_F(Screenshot, OfTheRealWindowMatchesTheOneInTheReadme) {
  // A little playing first, so that the picture shows lit pads: two outer naturals, which stay
  // lit, and middle C from the computer keyboard.
  click("Oval19");
  click("Oval15");
  typeText("x");
  const QImage shot = window().grab().toImage();
  ASSERT_TRUE(shot.save(QStringLiteral(ZUMORI_SCREENSHOT)));

  const QImage committed(QStringLiteral(ZUMORI_SOURCE_DIR "/data/screenshot.png"));
  const std::string refresh = "data/screenshot.png no longer shows the window: copy " ZUMORI_SCREENSHOT " over it";
  // The controls are compared, not the menu bar above them, which desktops draw each their own way.
  ASSERT_EQ(committed.width(), shot.width()) << refresh;
  ASSERT_GE(committed.height(), content().height()) << refresh;
  const QPoint shotOrigin = content().mapTo(&window(), QPoint(0, 0));
  const QPoint committedOrigin(0, committed.height() - content().height());
  for (const Pad& pad : kPads) {
    auto& oval = control<Oval>(content(), pad.name);
    const QPoint centre = oval.geometry().center();
    EXPECT_EQ(shot.pixelColor(shotOrigin + centre), oval.fillColor()) << pad.name;
    EXPECT_EQ(committed.pixelColor(committedOrigin + centre), oval.fillColor()) << pad.name << ": " << refresh;
  }
}

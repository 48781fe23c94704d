// F11 on a large screen: the instrument grows to the largest size the screen holds, keeping its
// proportions, on black; the pads stay round and a click at the scaled centre of every pad plays
// its note while a click at the corner of its square does not; F11 again brings back 1050 × 500.
// The screens are Qt's offscreen platform's, sized as the case says, at a device pixel ratio of 1
// or 2 (a high-density screen).
#include "scratch_home.h"

#include "play/pads.h"
#include "window/catalogue.h"
#include "window/controls.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

struct ScreenCase {
  const char* name;
  int width;
  int height;
  int devicePixelRatio;
};

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

constexpr int kStateLimitMs = 5000;  // a window state change is a few events; far more on a busy machine

const ControlSpec& designOf(std::string_view name) {
  return *std::ranges::find(kCatalogue, name, &ControlSpec::name);
}

class FullScreenScaling : public InstrumentInScratchHome, public ::testing::WithParamInterface<ScreenCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(screens_.isValid());
    const ScreenCase& screen = GetParam();
    const QString path = screens_.filePath("screens.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3}]})")
                   .arg(screen.width)
                   .arg(screen.height)
                   .arg(screen.devicePixelRatio)
                   .toUtf8());
    file.close();
    environment.set("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toStdString());
    InstrumentInScratchHome::SetUp();
  }

  void pressF11() {
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    type(Qt::Key_F11);
  }

  // Clicks each pad at the point given by where (in the pad's own scaled box) and gives the notes
  // that started, pad by pad.
  template <typename Where>
  std::vector<std::int64_t> clickEveryPad(Where where) {
    std::vector<std::int64_t> notes;
    for (const Pad& pad : kPads) {
      takeCalls();
      clickAt(where(control<Oval>(content(), pad.name).geometry()));
      std::int64_t started = -1;
      for (const PlayerCall& call : takeCalls()) {
        started = call.kind == PlayerCall::Kind::Note && call.second > 0 ? call.first : started;
      }
      notes.push_back(started);
      type(Qt::Key_Space, QStringLiteral(" "));  // every note stopped, the pads back to rest
    }
    return notes;
  }

private:
  QTemporaryDir screens_;
};

TEST_P(FullScreenScaling, FillsTheScreenAndEveryPadPlaysAtItsScaledCentre) {
  QWidget& stage = *window().centralWidget();
  pressF11();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window().isFullScreen() && content().width() > kWindowWidth; },
                              kStateLimitMs))
      << "full screen " << window().isFullScreen() << ", content " << content().width() << " wide";
  // The largest size that fits, in the instrument's proportions: one side is the stage's.
  const double scale = std::min(double(stage.width()) / kWindowWidth, double(stage.height()) / kWindowHeight);
  EXPECT_NEAR(content().width(), kWindowWidth * scale, 1);
  EXPECT_NEAR(content().height(), kWindowHeight * scale, 1);
  EXPECT_TRUE(std::abs(content().width() - stage.width()) <= 1 || std::abs(content().height() - stage.height()) <= 1);
  EXPECT_EQ(content().geometry().center(), stage.rect().center()) << "the instrument sits in the middle";
  // Drawn at the screen's own density: on a high-density screen, at twice the pixels.
  EXPECT_EQ(content().grab().devicePixelRatio(), GetParam().devicePixelRatio);

  std::vector<std::int64_t> expected;
  for (const Pad& pad : kPads) {
    const QRect box = control<Oval>(content(), pad.name).geometry();
    const ControlSpec& design = designOf(pad.name);
    EXPECT_NEAR(box.width(), design.width * scale, 1) << pad.name;
    EXPECT_NEAR(box.height(), design.height * scale, 1) << pad.name;
    EXPECT_NEAR(box.left(), design.left * scale, 1) << pad.name;
    EXPECT_NEAR(box.top(), design.top * scale, 1) << pad.name;
    expected.push_back(pad.baseNote);
  }
  EXPECT_EQ(clickEveryPad([](QRect box) { return box.center(); }), expected);
  // Just inside the corner of each pad's square, outside its circle: never that pad's note.
  const std::vector<std::int64_t> corners = clickEveryPad([](QRect box) { return box.topLeft() + QPoint(2, 2); });
  for (std::size_t i = 0; i < kPads.size(); ++i) {
    EXPECT_NE(corners[i], kPads[i].baseNote) << kPads[i].name << "'s corner played it: the pad is not round";
  }

  pressF11();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window().isFullScreen() && content().width() == kWindowWidth; },
                              kStateLimitMs));
  EXPECT_EQ(content().size(), QSize(kWindowWidth, kWindowHeight));
  for (const Pad& pad : kPads) {
    const ControlSpec& design = designOf(pad.name);
    EXPECT_EQ(control<Oval>(content(), pad.name).geometry(),
              QRect(design.left, design.top, design.width, design.height))
        << pad.name;
  }
  EXPECT_EQ(clickEveryPad([](QRect box) { return box.center(); }), expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenScaling,
                         ::testing::Values(ScreenCase{"FullHd", 1920, 1080, 1}, ScreenCase{"Uhd", 3840, 2160, 1},
                                           ScreenCase{"FullHdAtDoubleDensity", 1920, 1080, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

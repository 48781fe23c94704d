// The instrument as a native Wayland client of a headless Weston of each test's own. Weston's
// headless back end has no seat: it injects no input and gives no window the keyboard. So Qt Test
// delivers the clicks and keys to the window the compositor shows, and the test makes it the
// active window, as the compositor does for the window a player clicks.
#include "instrument_fixture.h"
#include "private_weston.h"
#include "scoped_environment.h"

#include "play/colours.h"
#include "window/qt_colour.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QWindow>

#include <dlfcn.h>

#include <memory>

using ::testing::ElementsAre;

namespace {

using C = PlayerCall;

// Keeps Qt's Wayland plugins loaded to the end of the process, so that the leak checker can name
// the library of what they and libwayland still hold at exit (its suppressions name system
// libraries only) instead of an unloaded module.
void keepTheWaylandPluginsLoaded() {
  static const bool kept = [] {
    for (const char* plugin : {"platforms/libqwayland-generic.so", "wayland-shell-integration/libxdg-shell.so",
                               "wayland-decoration-client/libbradient.so"}) {
      dlopen(qPrintable(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/" + plugin), RTLD_NOW | RTLD_NODELETE);
    }
    // Mesa's EGL, which Qt's Wayland client loads to look for a graphics card and unloads again.
    for (const char* library : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
    return true;
  }();
  static_cast<void>(kept);
}

class OnWeston : public InstrumentTest {
protected:
  void SetUp() override {
    keepTheWaylandPluginsLoaded();
    weston_ = std::make_unique<PrivateWeston>();
    environment_.set("XDG_RUNTIME_DIR", weston_->runtimeFolder());
    environment_.set("WAYLAND_DISPLAY", PrivateWeston::kSocket);
    environment_.set("QT_QPA_PLATFORM", "wayland");
    InstrumentTest::SetUp();
    QApplication::setActiveWindow(&window());
  }
  void TearDown() override {
    InstrumentTest::TearDown();
    weston_.reset();
  }

private:
  std::unique_ptr<PrivateWeston> weston_;
  ScopedEnvironment environment_;
};

TEST_F(OnWeston, ShowsTheWindowNativelyAtItsFixedSize) {
  EXPECT_EQ(QGuiApplication::platformName(), "wayland");
  ASSERT_NE(window().windowHandle(), nullptr);
  EXPECT_TRUE(window().windowHandle()->isExposed());
  EXPECT_EQ(content().size(), QSize(1050, 500));
  EXPECT_EQ(window().minimumSize(), window().maximumSize());
  EXPECT_EQ(window().size(), window().minimumSize());
}

TEST_F(OnWeston, APadAPianoKeyAndAComputerKeyPlayAndLight) {
  takeCalls();
  click("Oval9");       // B3, an outer natural pad: it stays lit
  click("Rectangle1");  // middle C on the piano strip, which lights no pad
  typeText("x");        // middle C again, on the centre pad
  EXPECT_THAT(takeCalls(), ElementsAre(C::instrument(1), C::off(0), C::on(59, 64), C::instrument(1), C::off(59),
                                       C::on(60, 64), C::instrument(1), C::on(60, 64)));
  EXPECT_THAT(litPads(), ElementsAre("Oval9", "Oval1"));
  EXPECT_EQ(colourOf("Oval1"), toQColor(coloursOf(60).highlight));
  EXPECT_EQ(colourOf("Oval9"), toQColor(coloursOf(59).highlight));
  EXPECT_TRUE(app().reports().empty());
}

TEST_F(OnWeston, CtrlQQuits) { EXPECT_EQ(quitWithTheShortcut(), 0); }

}  // namespace

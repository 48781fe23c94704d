// The instrument as a native Wayland client of a headless Weston of each test's own: it shows at
// its fixed size, pads and keys answer clicks, the computer keyboard plays, Ctrl+Q and closing end
// it, and Qt says nothing about the platform. Weston's headless back end has no seat: it injects no
// input and gives no window the keyboard. So Qt Test delivers the clicks and keys to the window the
// compositor shows, and the test makes it the active window, as the compositor does for the window
// a player clicks.
#include "instrument_fixture.h"
#include "private_weston.h"
#include "scoped_environment.h"

#include "play/colours.h"
#include "window/qt_colour.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// What Qt says while a test runs: on a platform it is at home on, nothing.
std::mutex saidMutex;
std::vector<std::string> said;
void keep(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // The shared fixture waits for the window to be activated, which Wayland leaves to the compositor;
  // Qt Test then waits for it to be shown, as a Wayland test should. That is the test's word, not
  // the instrument's.
  if (message.startsWith(QStringLiteral("qWaitForWindowActive was called on a platform"))) {
    return;
  }
  if (type != QtDebugMsg && type != QtInfoMsg) {
    const std::lock_guard lock(saidMutex);
    said.push_back(message.toStdString());
  }
}

class OnWeston : public InstrumentTest {
protected:
  void SetUp() override {
    keepTheWaylandPluginsLoaded();
    said.clear();
    previous_ = qInstallMessageHandler(keep);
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
    qInstallMessageHandler(previous_);
    const std::lock_guard lock(saidMutex);
    EXPECT_THAT(said, ::testing::IsEmpty()) << "Qt complained";
  }

private:
  QtMessageHandler previous_ = nullptr;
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

TEST_F(OnWeston, ClosingTheWindowEndsIt) {
  QTimer::singleShot(0, &window(), [this] { window().close(); });
  QTimer::singleShot(5000, &app(), [] { QCoreApplication::exit(99); });
  EXPECT_EQ(app().exec(), 0);
}

}  // namespace

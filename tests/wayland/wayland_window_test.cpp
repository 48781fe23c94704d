// The real window as a native Wayland client of a headless Weston this test starts: it shows at its
// fixed size, pads and keys answer clicks, the computer keyboard plays, closing ends it, and Qt says
// nothing about the platform. Weston's headless back end has no seat, so the events come from Qt
// Test, in the process, and the window is never given the keyboard focus that Ctrl+Q, a shortcut,
// needs: the quit shortcut is tested on X11 only.
#include "instrument_fixture.h"

#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

constexpr int kStartsWithinMs = 10'000;
constexpr int kPollMs = 50;
const char* const kSocket = "zumori-wayland-test";

// One compositor for the whole run, in a runtime folder of its own, stopped by its PID.
class Weston : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime_.path());
    weston_.setProcessEnvironment(environment);
    weston_.setStandardOutputFile(runtime_.filePath("weston.log"));
    weston_.setStandardErrorFile(runtime_.filePath("weston.log"));
    weston_.start("weston", {"--backend=headless-backend.so", QStringLiteral("--socket=%1").arg(kSocket), "--idle-time=0"});
    ASSERT_TRUE(weston_.waitForStarted(kStartsWithinMs)) << "Weston did not start";
    const QString socket = runtime_.filePath(kSocket);
    for (int waited = 0; waited < kStartsWithinMs && !QFileInfo::exists(socket); waited += kPollMs) {
      QThread::msleep(kPollMs);
    }
    ASSERT_TRUE(QFileInfo::exists(socket)) << "Weston never opened its socket";
    // Before any Qt application exists, in the test's own process.
    setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    setenv("WAYLAND_DISPLAY", kSocket, 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  }
  void TearDown() override {
    weston_.terminate();
    if (!weston_.waitForFinished(kStartsWithinMs)) {
      weston_.kill();
      weston_.waitForFinished(kStartsWithinMs);
    }
  }

private:
  QTemporaryDir runtime_;
  QProcess weston_;
};

const auto* const kWeston = ::testing::AddGlobalTestEnvironment(new Weston);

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

class OnWayland : public InstrumentTest {
protected:
  void SetUp() override {
    said.clear();
    previous_ = qInstallMessageHandler(keep);
    InstrumentTest::SetUp();
  }
  void TearDown() override {
    InstrumentTest::TearDown();
    qInstallMessageHandler(previous_);
    EXPECT_THAT(said, ::testing::IsEmpty()) << "Qt complained";
  }

private:
  QtMessageHandler previous_ = nullptr;
};

using C = PlayerCall;

TEST_F(OnWayland, ShowsAtItsFixedSizeAsANativeClient) {
  EXPECT_EQ(QGuiApplication::platformName(), "wayland");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  EXPECT_EQ(window().minimumSize(), window().maximumSize()) << "the window can be resized";
  EXPECT_EQ(window().windowHandle()->size(), window().minimumSize());
  EXPECT_EQ(content().size(), QSize(1050, 500));
}

TEST_F(OnWayland, PadsKeysAndTheKeyboardPlay) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  takeCalls();  // start-up's
  click("Oval9");  // B3, an outer pad: it stays lit
  EXPECT_EQ(colourOf("Oval9"), QColor(0, 0, 255));
  click("Rectangle1");  // the piano's middle C
  typeText("x");        // the keyboard's middle C, ringing on with the last note
  EXPECT_THAT(takeCalls(), ElementsAre(C::instrument(1), C::off(0), C::on(59, 64), C::instrument(1), C::off(59),
                                       C::on(60, 64), C::instrument(1), C::on(60, 64)));
}

TEST_F(OnWayland, ClosingTheWindowEndsIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  QTimer::singleShot(0, &window(), [this] { window().close(); });
  QTimer::singleShot(5000, &app(), [] { QCoreApplication::exit(99); });
  EXPECT_EQ(app().exec(), 0);
}

}  // namespace

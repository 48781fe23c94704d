// The preferences window's audio output part on the real instrument, headless: the output in use and
// the latency its driver granted, read from the real player on a PulseAudio server of the test's
// own, and kept up to date while the window shows.
#include "instrument_fixture.h"

#include "choices/preferences.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/only_pulseaudio.h"
#include "sound/sound_servers.h"
#include "window/preferences_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using ::testing::StartsWith;

namespace {

constexpr int kShownWithinMs = 5'000;

class OutputPreferences : public LiveInstrument {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

  static QString shown(PreferencesDialog& dialog, const char* label) {
    return dialog.findChild<QLabel*>(label)->text();
  }

  // Waits until the label shows a figure in milliseconds; its text in the end.
  static QString waitForAFigure(PreferencesDialog& dialog) {
    const QRegularExpression figure(QStringLiteral("^[0-9]+\\.[0-9] ms$"));
    for (int waited = 0; waited < kShownWithinMs && !figure.match(shown(dialog, "OutputLatency")).hasMatch();
         waited += 50) {
      QTest::qWait(50);
    }
    return shown(dialog, "OutputLatency");
  }

  // Opens the preferences, moves the driver list with the key to the driver, waits for the device
  // to be offered after the default, and goes down the list to it.
  void chooseDevice(Qt::Key toDriver, const QString& driver, const QString& device) {
    PreferencesDialog& dialog = openPreferencesWithTheShortcut();
    auto& devices = *dialog.findChild<QComboBox*>("AudioDevice");
    auto& drivers = *dialog.findChild<QComboBox*>("AudioDrivers");
    drivers.setFocus();
    QTest::keyClick(&drivers, toDriver);
    ASSERT_EQ(drivers.currentText(), driver);
    for (int waited = 0; waited < kShownWithinMs && devices.findText(device) < 0; waited += 50) {
      QTest::qWait(50);
    }
    ASSERT_GE(devices.findText(device), 1) << device.toStdString() << " was not offered";
    EXPECT_EQ(devices.itemText(0), "Default output (follows the desktop)");
    devices.setFocus();
    for (int step = 0; step < devices.count() && devices.currentText() != device; ++step) {
      QTest::keyClick(&devices, Qt::Key_Down);
    }
    ASSERT_EQ(devices.currentText(), device);
  }

  // The server started, and the only sound server the player finds.
  void playOnlyThrough(PulseServer& server) { ::playOnlyThrough(server, environment_, folder_); }

  QTemporaryDir folder_;
  ScopedEnvironment environment_;
};

TEST_F(OutputPreferences, FollowTheOutputTheApplicationReportsWhileTheyShow) {
  std::optional<double> latency;
  start([] { return std::make_unique<RecordingPlayer>(); });
  window().showOutputFrom([&latency] { return OutputInUse{QStringLiteral("alsa: asked 3 × 256 frames"), latency}; });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  // In a player's words, the detail in the tooltip.
  EXPECT_EQ(shown(dialog, "OutputInUse"), "ALSA");
  EXPECT_EQ(dialog.findChild<QLabel*>("OutputInUse")->toolTip(), "alsa: asked 3 × 256 frames");
  EXPECT_EQ(shown(dialog, "OutputLatency"), "Not known while no output plays");

  latency = 16.0;  // the output played its first period
  EXPECT_EQ(waitForAFigure(dialog), "16.0 ms");
  EXPECT_EQ(shown(dialog, "OutputInUse"), "ALSA, 16.0 ms");
}

TEST_F(OutputPreferences, OfferEveryDriverInTheOrderTriedAndRememberPipeWire) {
  start([] { return std::make_unique<RecordingPlayer>(); });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  auto& drivers = *dialog.findChild<QComboBox*>("AudioDrivers");
  QStringList offered;
  for (int i = 0; i < drivers.count(); ++i) {
    offered.append(drivers.itemText(i));
  }
  EXPECT_EQ(offered, QStringList({"Automatic: PipeWire, then PulseAudio, then ALSA, then JACK", "PipeWire",
                                  "PulseAudio", "ALSA", "JACK"}));
  EXPECT_EQ(drivers.currentIndex(), 0);

  drivers.setFocus();
  QTest::keyClick(&drivers, Qt::Key_Down);
  EXPECT_EQ(drivers.currentText(), "PipeWire");
  EXPECT_EQ(loadPreferences(*::openPreferences()).preferences.audioDriver, AudioDriver::PipeWire);
}

TEST_F(OutputPreferences, SayThereIsNoOutputWithoutZumorisOwnSound) {
  start([] { return std::make_unique<RecordingPlayer>(); });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  EXPECT_EQ(shown(dialog, "OutputInUse"), "No output of ZUMORI's own");
}

TEST_F(OutputPreferences, ShowTheLatencyTheRealPlayersDriverGranted) {
  SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
  PulseServer server;
  ASSERT_NO_FATAL_FAILURE(playOnlyThrough(server));

  start([] { return std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PulseAudio}); });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  const QString figure = waitForAFigure(dialog);
  const auto& player = dynamic_cast<FluidPlayer&>(app().notePlayer());
  ASSERT_TRUE(player.outputLatencyMs().has_value()) << "no latency shown: " << figure.toStdString();
  std::printf("shown: %s, %s\n", qPrintable(shown(dialog, "OutputInUse")), qPrintable(figure));
  EXPECT_EQ(figure, QStringLiteral("%1 ms").arg(*player.outputLatencyMs(), 0, 'f', 1));
  // The output may have moved to a larger buffer since: the figure is the section's to keep in step.
  EXPECT_THAT(shown(dialog, "OutputInUse").toStdString(), ::testing::MatchesRegex("PulseAudio, [0-9]+\\.[0-9] ms"));
  EXPECT_THAT(dialog.findChild<QLabel*>("OutputInUse")->toolTip().toStdString(), StartsWith("pulseaudio: asked"));
  close();  // the player goes before its server
}

TEST_F(OutputPreferences, OfferTheDefaultThenTheServersSinksAndRememberTheOneChosen) {
  SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
  PulseServer server;
  ASSERT_NO_FATAL_FAILURE(playOnlyThrough(server));
  QProcess second;
  second.start(QStringLiteral("pactl"), {"load-module", "module-null-sink", "sink_name=second",
                                         "sink_properties=device.description=Second"});
  ASSERT_TRUE(second.waitForFinished(kShownWithinMs) && second.exitCode() == 0);

  start([] { return std::make_unique<RecordingPlayer>(); });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  auto& devices = *dialog.findChild<QComboBox*>("AudioDevice");
  EXPECT_EQ(devices.currentText(), "Default output (follows the desktop)");
  auto& drivers = *dialog.findChild<QComboBox*>("AudioDrivers");
  drivers.setFocus();
  QTest::keyClick(&drivers, Qt::Key_Down);
  QTest::keyClick(&drivers, Qt::Key_Down);
  ASSERT_EQ(drivers.currentText(), "PulseAudio");
  // Listed off the window's thread: the window answers while the server does.
  for (int waited = 0; waited < kShownWithinMs && devices.findText("Second") < 0; waited += 50) {
    QTest::qWait(50);
  }
  ASSERT_EQ(devices.count(), 3);
  EXPECT_EQ(devices.itemText(0), "Default output (follows the desktop)");
  EXPECT_EQ(devices.itemData(1).toString(), "null");
  EXPECT_EQ(devices.itemText(2), "Second");

  devices.setFocus();
  QTest::keyClick(&devices, Qt::Key_End);
  EXPECT_EQ((loadPreferences(*::openPreferences()).preferences),
            (Preferences{.audioDriver = AudioDriver::PulseAudio, .audioDevice = "second"}));
  // Another driver plays into its own default.
  QTest::keyClick(&drivers, Qt::Key_Down);
  EXPECT_EQ((loadPreferences(*::openPreferences()).preferences), (Preferences{.audioDriver = AudioDriver::Alsa}));
  close();
}

TEST_F(OutputPreferences, OfferPipeWiresSinksAfterTheDefaultAndRememberTheOneChosen) {
  SKIP_UNLESS_INSTALLED(PipeWireServer::kProgram);
  PipeWireServer server({{QStringLiteral("zumori-second"), QStringLiteral("Second")}});
  ASSERT_TRUE(server.start()) << "PipeWire did not start";
  environment_.set("PIPEWIRE_REMOTE", server.socket());

  start([] { return std::make_unique<RecordingPlayer>(); });
  ASSERT_NO_FATAL_FAILURE(chooseDevice(Qt::Key_Down, "PipeWire", "Second"));
  EXPECT_EQ((loadPreferences(*::openPreferences()).preferences),
            (Preferences{.audioDriver = AudioDriver::PipeWire, .audioDevice = "zumori-second"}));
  close();
}

TEST_F(OutputPreferences, OfferJacksInputPairsAfterTheDefaultAndRememberTheOneChosen) {
  SKIP_UNLESS_INSTALLED("jackd");
  JackServer server;
  // Before any JACK client opens: the library holds on to the first server it was pointed at.
  environment_.set("JACK_DEFAULT_SERVER", server.name());
  ASSERT_TRUE(server.start(4)) << "jackd did not start";

  start([] { return std::make_unique<RecordingPlayer>(); });
  ASSERT_NO_FATAL_FAILURE(chooseDevice(Qt::Key_End, "JACK", "system: playback_3 + playback_4"));
  EXPECT_EQ((loadPreferences(*::openPreferences()).preferences),
            (Preferences{.audioDriver = AudioDriver::Jack, .audioDevice = "system:playback_3"}));
  close();
}

}  // namespace

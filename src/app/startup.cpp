#include "app/startup.h"

#include "app/quit_on_signal.h"

#include "core/silent_player.h"
#include "sound/fluid_player.h"
#include "zumori_version.h"

#include <QIcon>
#include <QMessageBox>

#include <cstdio>

namespace {

// The id the launcher, the icons and the software catalogue entry are installed under.
constexpr char kApplicationId[] = ZUMORI_APPLICATION_ID;

// Lets the desktop match the window to its launcher and icon. Wayland desktops read the desktop
// file name; X11 desktops read the window's class hint, whose instance name Qt takes from
// RESOURCE_NAME (unless the person set it) when it creates the window.
void identifyToTheDesktop(App& app) {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  if (!qEnvironmentVariableIsSet("RESOURCE_NAME")) {
    qputenv("RESOURCE_NAME", kApplicationId);
  }
  app.setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationId)));
}

std::unique_ptr<App> NewAppInstance(int& argc, char** argv, Platform platform) {
  auto app = std::make_unique<App>(argc, argv, std::move(platform));
  app->setApplicationName(QStringLiteral("ZUMORI"));
  identifyToTheDesktop(*app);
  app->setApplicationVersion(QStringLiteral("%1.%2.%3")
                                 .arg(app->version.MajorVersion)
                                 .arg(app->version.MinorVersion)
                                 .arg(app->version.BugVersion));
  app->menuBar1();
  return app;
}

std::unique_ptr<App> EarlyStartup(int& argc, char** argv, Platform platform) {
  // Crisp on every screen: fractional scale factors pass straight through.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  return NewAppInstance(argc, argv, std::move(platform));
}

void MakeDefaultView(App& app) { app.mainWindow().show(); }

void LateStartup(App& app) { MakeDefaultView(app); }

void finishStartUp(App& app) {
  LateStartup(app);
  // Reports its own failure as every handler does; the window, open by now, stays open.
  app.Event_Open();
  app.openMidi();
  app.tellStartNotices();
  app.playFileAtStart();
}

}  // namespace

Platform realPlatform(const Preferences& choices) {
  const QString soundFont = choices.soundFont.isEmpty() ? defaultSoundFont() : choices.soundFont;
  const OwnSound ownSound = choices.ownSound;
  const AudioDriver driver = choices.audioDriver;
  const std::string device = choices.audioDevice.toStdString();
  return Platform{.makeNotePlayer = [soundFont, ownSound, driver, device]() -> std::unique_ptr<NotePlayer> {
                    if (ownSound == OwnSound::Off) {
                      return std::make_unique<SilentPlayer>();
                    }
                    return std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, driver, device}, soundFont);
                  },
                  .random = std::make_unique<StdRandomSource>(),
                  .dialogs = Dialogs::Show,
                  .midi = choices.midi,
                  .soundFont = soundFont};
}

std::unique_ptr<App> startUp(int& argc, char** argv, Platform platform) {
  auto app = EarlyStartup(argc, argv, std::move(platform));
  finishStartUp(*app);
  return app;
}

int Main(int& argc, char** argv, Platform platform) {
  const Dialogs dialogs = platform.dialogs;
  std::unique_ptr<App> app;
  try {
    app = EarlyStartup(argc, argv, std::move(platform));
    // Caught from before the window shows: a session ending during start-up ends it cleanly too.
    new QuitOnSignal(app.get());
    finishStartUp(*app);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zumori: start-up failed: %s\n", failure.what());
    if (app != nullptr && dialogs == Dialogs::Show) {
      QMessageBox::critical(nullptr, QStringLiteral("ZUMORI"),
                            QStringLiteral("ZUMORI could not start: %1").arg(QString::fromUtf8(failure.what())));
    }
    return 1;
  }
  return app->exec();
}

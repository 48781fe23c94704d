#include "app/startup.h"

#include "app/quit_on_signal.h"

#include "core/silent_player.h"
#include "sound/fluid_log.h"
#include "sound/fluid_player.h"
#include "sound/sound_engine.h"
#include "zumori_version.h"

#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <utility>

namespace {

// The id the launcher, the icons and the software catalogue entry are installed under.
constexpr char kApplicationId[] = ZUMORI_APPLICATION_ID;

// Lets the desktop match the window to its launcher and icon. Wayland desktops read the desktop
// file name; X11 desktops read the window's class hint, whose instance name Qt takes from
// RESOURCE_NAME (unless the person set it) when it creates the window.
void identifyToTheDesktop() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  if (!qEnvironmentVariableIsSet("RESOURCE_NAME")) {
    qputenv("RESOURCE_NAME", kApplicationId);
  }
}

std::unique_ptr<App> NewAppInstance(int& argc, char** argv, Platform platform) {
  auto app = std::make_unique<App>(argc, argv, std::move(platform));
  app->setApplicationName(QStringLiteral("ZUMORI"));
  identifyToTheDesktop();
  app->setApplicationVersion(QStringLiteral("%1.%2.%3")
                                 .arg(app->version.MajorVersion)
                                 .arg(app->version.MinorVersion)
                                 .arg(app->version.BugVersion));
  app->setStyle(menuBarStyle());
  app->menuBar1();
  return app;
}

std::unique_ptr<App> EarlyStartup(int& argc, char** argv, Platform platform) {
  // Crisp on every screen: fractional scale factors pass straight through.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  // The menu bar stays in the window, as part of its fixed layout, on every desktop: a global menu
  // would take it out (and asking the session bus whether there is one costs the start up to ten
  // milliseconds).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  return NewAppInstance(argc, argv, std::move(platform));
}

void MakeDefaultView(App& app) { app.mainWindow().show(); }

void LateStartup(App& app) { MakeDefaultView(app); }

void tellStartFailed(App* app, Dialogs dialogs, const std::exception& failure) {
  std::fprintf(stderr, "zumori: start-up failed: %s\n", failure.what());
  if (app != nullptr && dialogs == Dialogs::Show) {
    QMessageBox::critical(nullptr, QStringLiteral("ZUMORI"),
                          QStringLiteral("ZUMORI could not start: %1").arg(QString::fromUtf8(failure.what())));
  }
}

// Runs a step of start-up taken once the window shows: a failure is told as one before the window
// showed, and the run ends.
void orEnd(App& app, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& failure) {
    tellStartFailed(&app, app.dialogs(), failure);
    app.exit(1);
  }
}

// The steps that need the window but not at once: the window's icon, the MIDI ports, the notices
// beside the window, and the synthesiser (its making alone takes longer than a window's, and is
// readied off the window's thread) with the file to play into it.
void startTheRest(App& app) {
  // The icon theme's lookup costs milliseconds too; the desktop shows the icon as soon as it is set.
  app.setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationId)));
  app.openMidi();
  app.tellStartNotices();
  app.whenSoundReady([&app] {
    orEnd(app, [&app] {
      app.startSound();
      app.playFileAtStart();
    });
  });
}

// Calls then once on the event loop, as soon as the window's first frame is on the screen, or after
// kLongestWait when none comes (a window started minimised, a compositor that shows it late).
class AfterFirstFrame : public QObject {
public:
  static constexpr std::chrono::milliseconds kLongestWait{300};

  AfterFirstFrame(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then)) {
    if (QWindow* handle = window.windowHandle(); handle != nullptr && !handle->isExposed()) {
      handle->installEventFilter(this);
      QTimer::singleShot(kLongestWait, this, [this] { go(); });
    } else {
      QMetaObject::invokeMethod(this, [this] { go(); }, Qt::QueuedConnection);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window paints and hands its frame to the screen in this very event; what is queued now
    // runs after that.
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      QMetaObject::invokeMethod(this, [this] { go(); }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  void go() {
    if (then_) {
      std::exchange(then_, {})();
      deleteLater();
    }
  }

  std::function<void()> then_;
};

void finishStartUp(App& app, SoundStart soundStart) {
  if (soundStart == SoundStart::AtOnce) {
    // The player's first calls, the window's own open events among them, go straight to it.
    app.startSound();
  }
  LateStartup(app);
  // Reports its own failure as every handler does; the window, open by now, stays open. Before any
  // input: it silences the last note and reads the instrument chosen.
  app.Event_Open();
  if (soundStart == SoundStart::AtOnce) {
    startTheRest(app);
    return;
  }
  new AfterFirstFrame(app.mainWindow(), [&app] { orEnd(app, [&app] { startTheRest(app); }); });
}

// The sound the player chose: FluidSynth's, on the synthesiser made ahead if there is one, or none.
std::unique_ptr<NotePlayer> ownSoundPlayer(const SoundChoice& choice, std::shared_ptr<SoundEngine> engine = nullptr) {
  if (choice.own == OwnSound::Off) {
    return std::make_unique<SilentPlayer>();
  }
  return std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, choice.driver, choice.device.toStdString()},
                                       choice.soundFont, std::move(engine));
}

// The synthesiser made on a thread of its own while the window shows and answers: opening
// FluidSynth's library and making the synthesiser take tens of milliseconds.
class SynthesiserAhead {
public:
  void start(std::function<void()> ready) {
    made_ = std::async(std::launch::async, [ready = std::move(ready)] {
      std::shared_ptr<SoundEngine> engine;
      std::exception_ptr failed;
      try {
        FluidLog::install();
        engine = std::make_shared<SoundEngine>();
      } catch (...) {
        failed = std::current_exception();  // told when the player is made, as it would have been
      }
      ready();
      if (failed) {
        std::rethrow_exception(failed);
      }
      return engine;
    });
  }
  // The synthesiser made, once; none when it was never started.
  std::shared_ptr<SoundEngine> take() { return made_.valid() ? made_.get() : nullptr; }

private:
  std::future<std::shared_ptr<SoundEngine>> made_;
};

}  // namespace

Platform realPlatform(const Preferences& choices) {
  const SoundChoice sound{choices.ownSound, choices.soundFont.isEmpty() ? defaultSoundFont() : choices.soundFont,
                          choices.audioDriver, choices.audioDevice};
  auto ahead = std::make_shared<SynthesiserAhead>();
  Platform platform{.makeNotePlayer = [sound, ahead] { return ownSoundPlayer(sound, ahead->take()); },
                  .random = std::make_unique<StdRandomSource>(),
                  .dialogs = Dialogs::Show,
                  .midi = choices.midi,
                  .soundFont = sound.soundFont,
                  .makeOwnSound = [](const SoundChoice& choice) { return ownSoundPlayer(choice); },
                  .ownSound = sound.own,
                  .audioDriver = sound.driver,
                  .audioDevice = sound.device};
  if (sound.own == OwnSound::On) {
    platform.readySound = [ahead](std::function<void()> ready) { ahead->start(std::move(ready)); };
  }
  return platform;
}

std::unique_ptr<App> startUp(int& argc, char** argv, Platform platform, SoundStart soundStart) {
  auto app = EarlyStartup(argc, argv, std::move(platform));
  finishStartUp(*app, soundStart);
  return app;
}

int Main(int& argc, char** argv, Platform platform) {
  const Dialogs dialogs = platform.dialogs;
  std::unique_ptr<App> app;
  try {
    app = EarlyStartup(argc, argv, std::move(platform));
    // Caught from before the window shows: a session ending during start-up ends it cleanly too.
    new QuitOnSignal(app.get());
    finishStartUp(*app, SoundStart::AfterFirstFrame);
  } catch (const std::exception& failure) {
    tellStartFailed(app.get(), dialogs, failure);
    return 1;
  }
  return app->exec();
}

// Starts the instrument exactly as zumori does, on the real audio output, and tells when the first
// note could be heard: the moment the note player has its output open and its SoundFont loaded.
// zumori itself says nothing of the kind, so bench/measure times this twin of it.
//
//   startup_probe [SOUNDFONT] [--stay] [--hold-note] [--play-note]
//
// Prints "ready <seconds since the epoch>", then "output <what the output asked for and got>", and
// quits, or with --stay keeps running until it is stopped (for memory and idle figures). With
// --hold-note it then holds an organ note, so that the sound server shows the stream playing; with
// --play-note it plays one note of the first instrument (for memory with a note's samples read).
#include "app/startup.h"
#include "sound/fluid_player.h"
#include "window/controls.h"

#include <QMetaObject>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  QString soundFont = defaultSoundFont();
  bool stay = false;
  bool holdNote = false;
  bool playNote = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stay") == 0) {
      stay = true;
    } else if (std::strcmp(argv[i], "--hold-note") == 0) {
      stay = holdNote = true;
    } else if (std::strcmp(argv[i], "--play-note") == 0) {
      stay = playNote = true;
    } else {
      soundFont = QString::fromLocal8Bit(argv[i]);
    }
  }
  int qtArgc = 1;
  Platform platform{.makeNotePlayer = [soundFont] { return std::make_unique<FluidPlayer>(AudioOutput::Device, soundFont); },
                    .random = std::make_unique<StdRandomSource>(),
                    .dialogs = Dialogs::Hide};
  // As zumori starts: the sound once the window's first frame is on the screen.
  std::unique_ptr<App> app = startUp(qtArgc, argv, std::move(platform), SoundStart::AfterFirstFrame);
  std::thread watcher;
  QObject::connect(app.get(), &App::soundStarting, app.get(), [&] {
    auto& player = dynamic_cast<FluidPlayer&>(app->notePlayer());
    watcher = std::thread([&app, &player, stay, holdNote, playNote] {
      const bool ready = player.waitUntilReady(std::chrono::seconds(30));
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%s %.6f\noutput %s\n", ready ? "ready" : "silent", std::chrono::duration<double>(now).count(),
                  qPrintable(player.outputDescription()));
      std::fflush(stdout);
      if (holdNote) {
        QMetaObject::invokeMethod(&player, [&player] {
          player.setInstrument(17);  // Drawbar Organ: it sounds for as long as the key is held
          player.playNote(60, 100);
        }, Qt::QueuedConnection);
      }
      if (playNote) {
        QMetaObject::invokeMethod(&player, [&player] { player.playNote(60, 100); }, Qt::QueuedConnection);
      }
      if (!stay) {
        QMetaObject::invokeMethod(app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
      }
    });
  });
  const int code = app->exec();
  if (watcher.joinable()) {
    watcher.join();
  }
  return code;
}

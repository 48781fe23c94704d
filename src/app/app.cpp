#include "app/app.h"

#include "app/placement.h"
#include "choices/instant_choices.h"
#include "choices/playback_speed.h"
#include "choices/preferences.h"
#include "settings/instruments.h"
#include "sound/fluid_player.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// FluidSynth's player when it is the one in use; none for the silent one or a test's.
FluidPlayer* fluidIn(const std::unique_ptr<NotePlayer>& player) { return dynamic_cast<FluidPlayer*>(player.get()); }

}  // namespace

App::App(int& argc, char** argv, Platform platform) : QApplication(argc, argv), platform_(std::move(platform)) {
  if (!platform_.random) {
    platform_.random = std::make_unique<StdRandomSource>();
  }
}

// The boxes and the window go while the application object still exists.
App::~App() {
  playbackKeeper_.reset();
  playback_.reset();
  takeKeeper_.reset();
  if (window_) {
    window_->useMidi(nullptr);
  }
  midi_.reset();
  instrument_.reset();
  window_.reset();
  failureBox_.reset();
  problemBox_.reset();
}

MenuBar1& App::menuBar1() {
  if (menuBar_.isNull()) {
    menuBar_ = new MenuBar1();
  }
  return *menuBar_;
}

ZUMORI& App::mainWindow() {
  if (!window_) {
    window_ = std::make_unique<ZUMORI>(&menuBar1(), late_);
    window_->applyMidiSystemsWith([this](MidiBackend backend) { useMidiSystem(backend); });
    window_->applyOwnSoundWith([this](OwnSound sound) { useOwnSound(sound); });
    window_->showOwnSound(platform_.ownSound);
    // Kept for when the sound is switched on, and for rendering takes saved as audio (from now on
    // with the SoundFont just chosen, as a player who chose it expects), and applied to
    // FluidSynth's player at once while it plays.
    window_->applySoundFontsWith([this](const QString& path) {
      platform_.soundFont = path;
      if (auto* fluid = fluidIn(player_)) {
        fluid->setSoundFont(path);
      }
    });
    window_->applyOutputsWith([this](AudioDriver driver, const QString& device) {
      platform_.audioDriver = driver;
      platform_.audioDevice = device;
      if (auto* fluid = fluidIn(player_)) {
        fluid->setOutput(driver, device.toStdString());
      }
    });
    HeldControls& held = window_->held();
    instrument_ = std::make_unique<Instrument>(Instrument::World{
        .player = held, .pads = held, .controls = held, .random = *platform_.random, .report = *this});
    window_->play(*instrument_);
    takeKeeper_ = std::make_unique<TakeKeeper>(
        *window_, *instrument_, [this](const QString& message) { tell(message); },
        [this] {
          if (const auto* fluid = fluidIn(player_)) {
            return fluid->soundFont();
          }
          return platform_.soundFont.isEmpty() ? defaultSoundFont() : platform_.soundFont;
        });
    playback_ = std::make_unique<Playback>(nullptr, held, *this,
                                           [this](const QString& line) { takeKeeper_->showNotice(line); });
    rememberPlaybackSpeed();
    window_->showNoteNames(loadNoteNamesShown(*openPreferences()));
    connect(window_.get(), &ZUMORI::noteNamesShownChanged, this,
            [](bool shown) { saveNoteNamesShown(*openPreferences(), shown); });
    window_->playKeysBy(platform_.keysPlay.value_or(loadKeysPlay(*openPreferences())));
    connect(window_.get(), &ZUMORI::keysPlayChanged, this,
            [](KeysPlay keys) { saveKeysPlay(*openPreferences(), keys); });
    playbackKeeper_ = std::make_unique<PlaybackKeeper>(*window_, *playback_, *takeKeeper_);
    window_->addPlaybackStrip(*playback_);
  }
  return *window_;
}

TakeKeeper& App::takeKeeper() {
  mainWindow();
  return *takeKeeper_;
}

void App::rememberPlaybackSpeed() {
  constexpr double kPercent = 100;
  const int remembered = loadPlaybackSpeed(*openPreferences());
  playback_->setSpeed(remembered / kPercent);
  connect(playback_.get(), &Playback::changed, this, [this, saved = remembered]() mutable {
    const int percent = int(std::lround(playback_->speed() * kPercent));
    if (percent != saved) {
      saved = percent;
      savePlaybackSpeed(*openPreferences(), percent);
    }
  });
}

Playback& App::playback() {
  mainWindow();
  return *playback_;
}

void App::playFileAtStart() {
  if (const QString file = std::exchange(platform_.fileToPlay, {}); !file.isEmpty()) {
    playback().open(file);
  }
}

Instrument& App::instrument() {
  mainWindow();
  return *instrument_;
}

NotePlayer& App::notePlayer() {
  startSound();
  return *player_;
}

void App::startSound() {
  mainWindow();
  if (player_) {
    return;
  }
  player_ = platform_.makeNotePlayer();
  useSound();
  late_.arrive(*player_, *this);
  emit soundStarting();
}

void App::whenSoundReady(std::function<void()> then) {
  if (player_ || !platform_.readySound) {
    then();
    return;
  }
  platform_.readySound([this, then = std::move(then)]() mutable {
    QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
  });
}

void App::useOwnSound(OwnSound sound) {
  if (!platform_.makeOwnSound || sound == platform_.ownSound) {
    return;
  }
  const SoundChoice choice{sound, platform_.soundFont, platform_.audioDriver, platform_.audioDevice};
  if (!player_) {
    // Chosen before the sound started: it starts as chosen.
    platform_.makeNotePlayer = [make = platform_.makeOwnSound, choice] { return make(choice); };
    platform_.ownSound = sound;
    return;
  }
  std::unique_ptr<NotePlayer> next;
  guarded(*this, "NotePlayer1", "Start", [&] { next = platform_.makeOwnSound(choice); });
  if (!next) {
    window_->showOwnSound(platform_.ownSound);  // as it still is
    return;
  }
  platform_.ownSound = sound;
  window_->showOwnSound(sound);
  // A file playing back plays into the old sound's synthesiser: it stops before that goes.
  playback_->useEngine(nullptr);
  late_.switchTo(*next);
  std::swap(player_, next);
  useSound();
  // The old player goes once nothing reads it, silencing what rang in it and closing its output.
  next.reset();
  // Every note of the window's sets the instrument again; a MIDI keyboard's need not.
  guarded(*this, "NotePlayer1", "Start", [this] { player_->setInstrument(instrument_->state().MyInstrument); });
}

void App::useSound() {
  auto* fluid = fluidIn(player_);
  if (fluid == nullptr) {
    window_->showOutputFrom({});
    return;
  }
  connect(fluid, &FluidPlayer::problem, this, &App::tell);
  // Into the same box that said the sound stopped: the player reads that it is back.
  connect(fluid, &FluidPlayer::soundBack, this, &App::tell);
  connect(fluid, &FluidPlayer::programMissing, this, &App::tellProgramMissing);
  window_->showOutputFrom([fluid] { return OutputInUse{fluid->outputDescription(), fluid->outputLatencyMs()}; });
  playback_->useEngine(fluid->engine());
  // The file's instruments were the old SoundFont's: it stops rather than sound from nothing.
  connect(fluid, &FluidPlayer::soundFontChanged, playback_.get(), &Playback::stop);
}

void App::Event_Open() {
  // A window that cannot be made leaves nothing to play on, and ends start-up. Once it is there, a
  // failure of the handler itself is reported like any other handler's, and the window stays open.
  mainWindow();
  instrument_->applicationOpened();
}

void App::openMidi() {
  if (const QString missing = openMidiPorts(); !missing.isEmpty()) {
    platform_.notices.push_back(missing);
  }
}

void App::useMidiSystem(MidiBackend backend) {
  if (backend == platform_.midi) {
    return;
  }
  if (midi_) {
    mainWindow().useMidi(nullptr);
    playback().removeListener(midi_->songOut());
    midi_.reset();
    // Its note-offs can no longer come.
    instrument().midiSourceGone();
  }
  platform_.midi = backend;
  platform_.midiConnections = loadMidiConnections(*openPreferences()).peers;
  if (const QString missing = openMidiPorts(); !missing.isEmpty()) {
    takeKeeper().showNotice(missing);
  }
}

QString App::openMidiPorts() {
  if (platform_.midi == MidiBackend::None || midi_) {
    return {};
  }
  // A missing MIDI system is no fault of the player's and needs no box: one line on standard error.
  midi_ = std::make_unique<MidiLink>(instrument(), platform_.midi, [](const QString& line) {
    std::fprintf(stderr, "zumori: %s\n", qPrintable(line));
  });
  // Afterwards, the ports the player ticks or unticks in the preferences are remembered there.
  const auto remembered = [] { return loadMidiConnections(*openPreferences()).peers; };
  const QString missing = midi_->keep(platform_.midiConnections, remembered);
  mainWindow().useMidi(&midi_->connections());
  playback().addListener(midi_->songOut());
  return missing;
}

void App::reportFailure(std::string_view where, std::string_view what) {
  const QString message = tr("%1 failed: %2\nZUMORI plays on.")
                              .arg(QString::fromUtf8(where.data(), static_cast<qsizetype>(where.size())),
                                   QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())));
  std::fprintf(stderr, "zumori: %s\n", qPrintable(message));
  reports_.push_back(message);
  show(tr("ZUMORI: something went wrong"), message, failureBox_);
}

void App::tell(const QString& message) {
  std::fprintf(stderr, "zumori: %s\n", qPrintable(message));
  reports_.push_back(message);
  show(tr("ZUMORI"), message, problemBox_);
}

void App::tellProgramMissing(int program, const QString& soundFont, const QString& fallback) {
  const std::string_view name = kInstrumentNames.at(static_cast<std::size_t>(listIndexOf(program)));
  const QString instrument = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  const QString file = QFileInfo(soundFont).fileName();
  tell(fallback.isEmpty()
           ? tr("The SoundFont %1 has no %2, and nothing to play in its place: that instrument is silent "
                "with it.\nChoose another instrument, or another SoundFont in the preferences (Ctrl+,).")
                 .arg(file, instrument)
           : tr("The SoundFont %1 has no %2, so it plays its %3 in its place.\nFor a real %2, choose "
                "another SoundFont in the preferences (Ctrl+,).")
                 .arg(file, instrument, fallback));
}

void App::tellStartNotices() {
  for (const QString& notice : std::exchange(platform_.notices, {})) {
    tell(notice);
  }
}

void App::show(const QString& title, const QString& message, std::unique_ptr<QMessageBox>& box) {
  if (platform_.dialogs == Dialogs::Hide) {
    return;
  }
  // One box that never takes the keyboard from the window, so playing goes on while it shows.
  if (!box) {
    box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  box->setText(message);
  if (!box->isVisible() && window_ && window_->isVisible()) {
    // Beside the window rather than over the pads, where the desktop lets us choose.
    box->adjustSize();
    const auto corner = placeClearOf(window_->frameGeometry(), box->frameGeometry().size(),
                                     window_->screen()->availableGeometry());
    if (corner) {
      box->move(*corner);
    }
  }
  box->show();
}

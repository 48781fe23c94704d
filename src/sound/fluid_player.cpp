#include "sound/fluid_player.h"

#include "sound/fluid_log.h"
#include "sound/instrument_loader.h"
#include "sound/output_keeper.h"
#include "sound/resting_render.h"
#include "sound/sound_engine.h"
#include "sound/soundfonts.h"

#include <fluidsynth.h>

#include <QFileInfo>
#include <QMetaObject>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

constexpr std::int64_t kMidiMax = 127;
constexpr int kLargestBend = 16383;  // MIDI's 14 bits
// Reading one instrument's samples from a cold disk; rendering offline waits this long at most.
constexpr std::chrono::seconds kLongestLoad{10};

// Reads the SoundFont into the page cache in the background: choosing another instrument then
// loads its samples from memory rather than from the disk.
void readAhead(const QString& soundFont) {
  const int file = ::open(soundFont.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    ::posix_fadvise(file, 0, 0, POSIX_FADV_WILLNEED);
    ::close(file);
  }
}

// A JACK client would otherwise try to start a JACK server of its own, and FluidSynth has no setting
// for it. Set once, by the first player, on the thread that makes it (the main one, at start-up),
// before any of the player's threads start; never changed after.
void keepJackFromStartingAServer() {
  static std::once_flag done;
  std::call_once(done, [] { setenv("JACK_NO_START_SERVER", "1", 0); });
}

}  // namespace

FluidPlayer::FluidPlayer(OutputChoice output, QString soundFont, std::shared_ptr<SoundEngine> engine)
    : watch_([this] { return engine_->notes.value(); }, [this] { return keeper_ ? keeper_->notesTaken() : 0; },
             [this] { outputLost(); }) {
  FluidLog::install();
  keepJackFromStartingAServer();
  engine_ = engine ? std::move(engine) : std::make_shared<SoundEngine>();
  if (output.output == AudioOutput::Device) {
    keepOutput(output.driver, output.device);
  } else {
    offline_ = std::make_unique<RestingRender>(engine_->synth, engine_->notes, Feeding::ServerClock);
  }
  soundFont_ = soundFont;
  loader_ = std::make_unique<InstrumentLoader>(engine_, soundFont.toStdString(), program_,
                                               [this, soundFont](SoundFontLoad load) { loaded(load, soundFont); },
                                               soundFontEvents());
}

void FluidPlayer::keepOutput(AudioDriver driver, const std::string& device) {
  // Read by the outputs as they open. Unset, each plays into its server's default and follows it.
  engine_->device = driver != AudioDriver::Automatic ? device : std::string();
  outputStarting_ = true;
  keeper_ = std::make_unique<OutputKeeper>(
      engine_, OutputEvents{
                   .opened = [this](const QString& description) { outputOpened(description); },
                   .noneOpened =
                       [this, driver] {
                         outputStarting_ = false;
                         QMetaObject::invokeMethod(
                             this,
                             [this, driver] {
                               outputToldMissing_ = true;
                               emit problem(noOutputOpened(driver));
                             },
                             Qt::QueuedConnection);
                       },
                   .lost = [this] { QMetaObject::invokeMethod(this, [this] { tellLost(); }, Qt::QueuedConnection); },
                   .back = [this](const QString& description,
                                  const QString& name) { outputBack(description, name); },
               },
      outputsFor(driver));
}

void FluidPlayer::setOutput(AudioDriver driver, const std::string& device) {
  if (!keeper_) {
    return;
  }
  // The old output first silences what rings and closes (waiting at most kLongestClose): two
  // outputs must never take turns at the one synthesiser.
  keeper_.reset();
  {
    const std::lock_guard lock(mutex_);
    output_ = QStringLiteral("none");
  }
  outputToldMissing_ = false;
  keepOutput(driver, device);
}

FluidPlayer::~FluidPlayer() {
  // Both stop at once, so that quitting waits for the slower of the two only.
  loader_->stop();
  if (keeper_) {
    keeper_->stop();
  }
  keeper_.reset();
  loader_.reset();
}

void FluidPlayer::loaded(SoundFontLoad load, const QString& soundFont) {
  const QFileInfo file(soundFont);
  switch (load) {
    case SoundFontLoad::Loaded:
      ready_ = true;
      readAhead(soundFont);
      return;
    case SoundFontLoad::Missing:
      soundless_ = true;
      tellFromAnotherThread(tr("The General MIDI SoundFont %1 is missing, so ZUMORI is silent.\n"
                               "Install it with: sudo apt-get install fluid-soundfont-gm")
                                .arg(soundFont));
      return;
    case SoundFontLoad::Unreadable:
      soundless_ = true;
      tellFromAnotherThread(
          tr("The SoundFont %1 could not be read (it is damaged or not a SoundFont), so ZUMORI "
             "is silent.\nReinstall it with: sudo apt-get install --reinstall fluid-soundfont-gm")
              .arg(file.canonicalFilePath().isEmpty() ? soundFont : file.canonicalFilePath()));
      return;
  }
}

SoundFontEvents FluidPlayer::soundFontEvents() {
  const auto text = [](const std::string& path) { return QString::fromStdString(path); };
  return {
      .vet = [](const std::string& path) { return soundFontFileProblem(QString::fromStdString(path)).toStdString(); },
      .read =
          [this] { QMetaObject::invokeMethod(this, [this] { loader_->switchWhenRead(); }, Qt::QueuedConnection); },
      .switched =
          [this, text](const std::string& path, SoundFontLoad load, const std::string& problemText) {
            if (load == SoundFontLoad::Loaded) {
              readAhead(text(path));
            }
            QMetaObject::invokeMethod(
                this,
                [this, path = text(path), load, problemText = text(problemText)] { switched(path, load, problemText); },
                Qt::QueuedConnection);
          },
      .programMissing =
          [this, text](const std::string& soundFont, std::int64_t program, const std::string& fallback) {
            QMetaObject::invokeMethod(
                this,
                [this, soundFont = text(soundFont), program = static_cast<int>(program), fallback = text(fallback)] {
                  if (toldMissing_.insert({soundFont, program}).second) {
                    emit programMissing(program, soundFont, fallback);
                  }
                },
                Qt::QueuedConnection);
          },
  };
}

void FluidPlayer::setSoundFont(const QString& path) { loader_->setSoundFont(path.toStdString()); }

QString FluidPlayer::soundFont() const {
  const std::lock_guard lock(mutex_);
  return soundFont_;
}

void FluidPlayer::switched(const QString& path, SoundFontLoad load, const QString& problemText) {
  if (load == SoundFontLoad::Loaded) {
    {
      const std::lock_guard lock(mutex_);
      soundFont_ = path;
    }
    soundless_ = false;
    ready_ = true;
    emit soundFontChanged(path);
    return;
  }
  const QString why =
      !problemText.isEmpty() ? problemText
      : load == SoundFontLoad::Missing
          ? tr("%1 does not exist.").arg(path)
          : tr("FluidSynth could not read %1: it is damaged, or of a kind this FluidSynth does not read.").arg(path);
  emit problem(tr("ZUMORI cannot play with that SoundFont: %1\nIt plays on with %2.")
                   .arg(why, QFileInfo(soundFont()).fileName()));
}

void FluidPlayer::outputOpened(const QString& description) {
  outputStarting_ = false;
  const std::lock_guard lock(mutex_);
  output_ = description;
}

void FluidPlayer::outputBack(const QString& description, const QString& name) {
  outputOpened(description);
  QMetaObject::invokeMethod(
      this,
      [this, name] {
        watch_.rearm();
        if (std::exchange(outputToldMissing_, false)) {
          emit soundBack(tr("The sound is back: ZUMORI plays through %1.").arg(name));
        }
      },
      Qt::QueuedConnection);
}

void FluidPlayer::tellFromAnotherThread(const QString& problemText) {
  QMetaObject::invokeMethod(this, [this, problemText] { emit problem(problemText); }, Qt::QueuedConnection);
}

void FluidPlayer::setInstrument(std::int64_t program) {
  // Every note sets the instrument again; re-selecting the same preset would make FluidSynth
  // release and read its samples again.
  if (program < 1 || program > kMidiMax + 1 || program == program_) {
    return;
  }
  program_ = program;
  loader_->selectProgram(program);
}

void FluidPlayer::playNote(std::int64_t note, std::int64_t velocity) {
  // Played while the SoundFont is still being read, a note waits for it in the loader's queue and
  // sounds as soon as it is read: the first moments after the window shows lose nothing.
  if (soundless_ || note < 0 || note > kMidiMax) {
    return;
  }
  if (velocity <= 0) {
    loader_->play(static_cast<int>(note), 0);
    return;
  }
  // While no output is open a note would only wait in the synthesiser, to sound late when one opens;
  // but the first output, still opening, plays it a moment late rather than not at all.
  const bool open = keeper_ && keeper_->isOpen();
  if (keeper_ && !open && !outputStarting_) {
    return;
  }
  // The loud end of the velocity bar goes past MIDI's 127; FluidSynth would refuse those notes.
  const auto clamped = velocity > kMidiMax ? kMidiMax : velocity;
  loader_->play(static_cast<int>(note), static_cast<int>(clamped));
  if (open) {
    watch_.noteStarted();
  }
}

void FluidPlayer::controlChange(int controller, int value) {
  if (soundless_ || controller < 0 || controller > kMidiMax || value < 0 || value > kMidiMax) {
    return;
  }
  loader_->controlChange(controller, value);
}

void FluidPlayer::pitchBend(int value) {
  if (soundless_ || value < 0 || value > kLargestBend) {
    return;
  }
  loader_->pitchBend(value);
}

void FluidPlayer::outputLost() {
  keeper_->lost();
  tellLost();
}

void FluidPlayer::tellLost() {
  // Once for each loss, whichever noticed it first: the server's word, or a note left unheard.
  if (std::exchange(outputToldMissing_, true)) {
    return;
  }
  emit problem(tr("The audio output stopped while playing (the sound server quit or stopped answering, or "
                  "the device went away), so ZUMORI is silent for now.\nZUMORI keeps trying and plays again "
                  "as soon as the output is back; check the sound server and the output device."));
}

bool FluidPlayer::waitUntilReady(std::chrono::milliseconds timeout) {
  loader_->waitUntilLoaded(timeout);
  return ready_;
}

void FluidPlayer::render(std::span<float> left, std::span<float> right) {
  // The caller's clock stands for the output's: what was played before this call has reached the
  // synthesiser, even a note that waited for its instrument's samples.
  loader_->waitUntilIdle(kLongestLoad);
  // The same path as an output's, resting included.
  std::array<float*, 2> out = {left.data(), right.data()};
  offline_->render(static_cast<int>(left.size()), 0, nullptr, static_cast<int>(out.size()), out.data());
}

QString FluidPlayer::outputDescription() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

std::optional<double> FluidPlayer::outputLatencyMs() const {
  return keeper_ ? keeper_->latencyMs() : std::nullopt;
}

int FluidPlayer::activeVoices() const { return engine_->synth.activeVoices(); }

bool FluidPlayer::outputResting() const { return keeper_ && keeper_->resting(); }

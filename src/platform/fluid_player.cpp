#include "platform/fluid_player.h"

#include "platform/handler_guard.h"

#include <fluidsynth.h>

#include <QFileInfo>
#include <QMetaObject>

#include <array>
#include <cstdlib>

namespace {

constexpr int kChannel = 0;
constexpr std::int64_t kMidiMax = 127;
constexpr int kPolyphony = 256;  // keyboard notes overlap by design, so many voices really sound

// Tried in this order; the first that opens is used. Small buffers first: an instrument is only as
// good as the time from a press to the sound. The larger ALSA buffer is the fallback for devices
// that refuse small periods. JACK takes the server's own buffer.
struct OutputAttempt {
  const char* driver;
  int periodSize;
  int periods;
};
constexpr std::array kOutputs = {
    OutputAttempt{"pulseaudio", 256, 2},
    OutputAttempt{"alsa", 64, 3},
    OutputAttempt{"alsa", 256, 3},
    OutputAttempt{"jack", 64, 2},
};

}  // namespace

QString FluidPlayer::defaultSoundFont() { return QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"); }

FluidPlayer::FluidPlayer(AudioOutput output, QString soundFont, QObject* parent) : NotePlayer(parent) {
  // FluidSynth's warnings (missing presets while nothing is loaded yet, and the like) are noise to a
  // player; its errors still reach standard error, and what matters is reported through problem().
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);

  settings_ = new_fluid_settings();
  if (settings_ == nullptr) {
    throw Failure("FluidSynth could not create its settings");
  }
  fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
  // Only the samples of the selected instrument are read into memory: FluidR3 GM is 145 MB.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    delete_fluid_settings(settings_);
    throw Failure("FluidSynth could not create a synthesiser");
  }
  worker_ = std::thread([this, output, soundFont] { prepare(output, soundFont); });
}

FluidPlayer::~FluidPlayer() {
  worker_.join();
  // Silence first, then close the output, then free the synthesiser it was reading from.
  fluid_synth_all_sounds_off(synth_, -1);
  if (driver_ != nullptr) {
    delete_fluid_audio_driver(driver_);
  }
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

void FluidPlayer::prepare(AudioOutput output, QString soundFont) {
  if (output == AudioOutput::Device) {
    openOutput();
  }
  const QFileInfo file(soundFont);
  if (!file.exists()) {
    finish(false, tr("The General MIDI SoundFont %1 is missing, so ZUMORI is silent.\n"
                     "Install it with: sudo apt-get install fluid-soundfont-gm")
                      .arg(soundFont));
    return;
  }
  if (fluid_synth_sfload(synth_, soundFont.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
    finish(false, tr("The SoundFont %1 could not be read (it is damaged or not a SoundFont), so ZUMORI "
                     "is silent.\nReinstall it with: sudo apt-get install --reinstall fluid-soundfont-gm")
                      .arg(file.canonicalFilePath().isEmpty() ? soundFont : file.canonicalFilePath()));
    return;
  }
  finish(true, {});
}

void FluidPlayer::openOutput() {
  // A JACK client would otherwise try to start a JACK server of its own.
  setenv("JACK_NO_START_SERVER", "1", 0);
  for (const OutputAttempt& attempt : kOutputs) {
    fluid_settings_setstr(settings_, "audio.driver", attempt.driver);
    fluid_settings_setint(settings_, "audio.period-size", attempt.periodSize);
    fluid_settings_setint(settings_, "audio.periods", attempt.periods);
    // The PulseAudio driver asks for one period as its whole target latency; without this the
    // server is free to grow the buffer far beyond it.
    fluid_settings_setint(settings_, "audio.pulseaudio.adjust-latency", 0);
    if (fluid_audio_driver_t* driver = new_fluid_audio_driver(settings_, synth_)) {
      const std::lock_guard lock(mutex_);
      driver_ = driver;
      output_ = QStringLiteral("%1, %2 × %3 frames at %4 Hz")
                    .arg(QString::fromLatin1(attempt.driver))
                    .arg(attempt.periods)
                    .arg(attempt.periodSize)
                    .arg(kSampleRate);
      return;
    }
  }
  QMetaObject::invokeMethod(this, [this] {
    emit problem(tr("No audio output could be opened (PulseAudio, ALSA and JACK were tried), so ZUMORI "
                    "is silent.\nCheck that a sound server is running and an output device is present, "
                    "then start ZUMORI again."));
  }, Qt::QueuedConnection);
}

void FluidPlayer::finish(bool loaded, const QString& problemText) {
  {
    const std::lock_guard lock(mutex_);
    if (loaded) {
      // Picks up an instrument chosen while the SoundFont was loading, and reads its samples now
      // rather than at the first note.
      fluid_synth_program_change(synth_, kChannel, static_cast<int>(program_ - 1));
      ready_ = true;
    }
    done_ = true;
  }
  finished_.notify_all();
  if (!problemText.isEmpty()) {
    QMetaObject::invokeMethod(this, [this, problemText] { emit problem(problemText); }, Qt::QueuedConnection);
  }
}

void FluidPlayer::setInstrument(std::int64_t program) {
  if (program < 1 || program > kMidiMax + 1) {
    return;
  }
  const std::lock_guard lock(mutex_);
  // Every note sets the instrument again; re-selecting the same preset would make FluidSynth
  // release and re-read its samples.
  if (program == program_) {
    return;
  }
  program_ = program;
  if (ready_) {
    fluid_synth_program_change(synth_, kChannel, static_cast<int>(program - 1));
  }
}

void FluidPlayer::playNote(std::int64_t note, std::int64_t velocity) {
  if (!ready_ || note < 0 || note > kMidiMax) {
    return;
  }
  if (velocity <= 0) {
    fluid_synth_noteoff(synth_, kChannel, static_cast<int>(note));
    return;
  }
  // The loud end of the velocity bar goes past MIDI's 127; FluidSynth would refuse those notes.
  const auto clamped = velocity > kMidiMax ? kMidiMax : velocity;
  fluid_synth_noteon(synth_, kChannel, static_cast<int>(note), static_cast<int>(clamped));
}

bool FluidPlayer::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  finished_.wait_for(lock, timeout, [this] { return done_; });
  return ready_;
}

void FluidPlayer::render(std::span<float> left, std::span<float> right) {
  fluid_synth_write_float(synth_, static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0, 1);
}

QString FluidPlayer::outputDescription() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

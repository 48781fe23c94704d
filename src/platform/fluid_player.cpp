#include "platform/fluid_player.h"

#include "platform/handler_guard.h"

#include <fluidsynth.h>

#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChannel = 0;
constexpr int kMidiChannels = 16;
constexpr std::int64_t kMidiMax = 127;
constexpr int kPolyphony = 256;  // keyboard notes overlap by design, so many voices really sound

// Tried in this order; the first that opens is used. An instrument is only as good as the time
// from a press to the sound, so each driver is first asked for about 5 ms. The larger row of the
// same driver is taken when the small one does not open, or when renders keep outrunning it.
// PulseAudio's driver asks the server for one period as its whole target latency. JACK plays at
// the server's own buffer, so it has no sizes here.
struct OutputAttempt {
  const char* driver;
  int periodSize;  // frames; 0 for the server's own
  int periods;
};
constexpr std::array kOutputs = {
    OutputAttempt{"pulseaudio", 256, 2},
    OutputAttempt{"pulseaudio", 1024, 2},
    OutputAttempt{"alsa", 128, 2},
    OutputAttempt{"alsa", 256, 3},
    OutputAttempt{"jack", 0, 0},
};

bool sameDriver(std::size_t a, std::size_t b) { return std::strcmp(kOutputs[a].driver, kOutputs[b].driver) == 0; }

// PulseAudio and ALSA are fed by a thread of FluidSynth's that blocks on the device; that thread
// may rest while nothing sounds, and the stream simply runs dry. JACK calls us on its own clock
// and must always get its samples at once.
bool feedsItself(const OutputAttempt& attempt) { return std::strcmp(attempt.driver, "jack") != 0; }

// Below one step of 16-bit output: nothing anyone can hear is left of the reverb tail.
constexpr float kSilence = 1.0f / 65536;
// The output rests after this much silence, so that a burst of notes never pays for waking it.
constexpr int kSilentFramesBeforeResting = FluidPlayer::kSampleRate / 10;
// Closing a PulseAudio stream waits for the server to take the last period it was given: a few
// milliseconds on a sound card, but up to a second on a server with no card behind it, and forever on
// one that stopped answering. Quitting waits this long at most; the process ending closes the rest.
constexpr std::chrono::milliseconds kLongestClose{400};
// A note the output has not rendered this long after it was played will not be heard: the output's
// thread has ended, or waits on a server that no longer answers. Healthy outputs take a period.
constexpr std::chrono::milliseconds kRenderDeadline{1000};
// Renders that took longer than the period they fill; a few make the output take a larger buffer.
constexpr int kLateRendersBeforeFallback = 8;

double milliseconds(int frames) { return 1000.0 * frames / FluidPlayer::kSampleRate; }

QString asked(const OutputAttempt& attempt) {
  if (attempt.periodSize == 0) {
    return QStringLiteral("the server's own buffer");
  }
  if (std::strcmp(attempt.driver, "pulseaudio") == 0) {
    return QStringLiteral("%1 frames (%2 ms) as its whole latency, the server's own adjustment off,")
        .arg(attempt.periodSize)
        .arg(milliseconds(attempt.periodSize), 0, 'f', 1);
  }
  return QStringLiteral("%1 × %2 frames (%3 ms)")
      .arg(attempt.periods)
      .arg(attempt.periodSize)
      .arg(milliseconds(attempt.periods * attempt.periodSize), 0, 'f', 1);
}

// What a driver says while it opens: a period size, period count or rate other than the one asked
// for, or a rate it adapted the synthesiser to.
void collect(int, const char* message, void* said) {
  const QString text = QString::fromUtf8(message);
  if (!text.startsWith(QStringLiteral("Using "))) {  // the driver's name, which we know
    static_cast<QStringList*>(said)->append(text);
  }
}

// Reads the SoundFont into the page cache in the background: choosing another instrument then
// loads its samples from memory rather than from the disk, on the user-interface thread.
void readAhead(const QString& soundFont) {
  const int file = ::open(soundFont.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    ::posix_fadvise(file, 0, 0, POSIX_FADV_WILLNEED);
    ::close(file);
  }
}

}  // namespace

// The synthesiser and its settings, with what the output's render thread keeps. Owned jointly by the
// player and by a thread closing an output, so that an output left to close on its own after the
// player is gone still renders from a live synthesiser.
struct FluidPlayer::Engine {
  Engine() {
    settings = new_fluid_settings();
    if (settings == nullptr) {
      throw Failure("FluidSynth could not create its settings");
    }
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    // Only the samples of the selected instrument are read into memory: FluidR3 GM is 145 MB.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    synth = new_fluid_synth(settings);
    if (synth == nullptr) {
      delete_fluid_settings(settings);
      throw Failure("FluidSynth could not create a synthesiser");
    }
  }
  ~Engine() {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The output's render callback, on the audio thread.
  static int renderPeriod(void* self, int frames, int effectCount, float* effects[], int outCount, float* out[]);
  int render(int frames, int effectCount, float* effects[], int outCount, float* out[]);

  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;

  // Shared between the audio thread and the others.
  std::atomic<bool> mayPark = false;             // the output is fed by a thread of FluidSynth's, which may wait
  std::atomic<std::uint32_t> notesStarted = 0;   // wakes a parked render
  std::atomic<std::uint32_t> notesRendered = 0;  // the notes started when the last render began
  std::atomic<bool> overloaded = false;          // renders ran longer than their period: take a larger buffer
  std::atomic<bool> closing = false;
  // The audio thread's own: the notes it has seen started, frames of silence in a row, and renders
  // that ran late. Reset by the worker before an output starts.
  std::uint32_t heardNotes = 0;
  int silentFrames = 0;
  int lateRenders = 0;
};

QString FluidPlayer::defaultSoundFont() { return QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"); }

FluidPlayer::FluidPlayer(AudioOutput output, QString soundFont, QObject* parent) : QObject(parent) {
  // FluidSynth's warnings (missing presets while nothing is loaded yet, and the like) are noise to a
  // player; its errors still reach standard error, and what matters is reported through problem().
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);

  engine_ = std::make_shared<Engine>();
  outputWatch_.setSingleShot(true);
  connect(&outputWatch_, &QTimer::timeout, this, &FluidPlayer::checkOutput);
  worker_ = std::thread([this, output, soundFont] { prepare(output, soundFont); });
}

FluidPlayer::~FluidPlayer() {
  // Wakes the worker from watching the output and a resting render, and keeps both from waiting
  // again, so that the output can be closed.
  Engine& engine = *engine_;
  engine.closing = true;
  engine.overloaded = true;
  engine.overloaded.notify_all();
  engine.notesStarted.fetch_add(1);
  engine.notesStarted.notify_all();
  worker_.join();
  // Silence first, then close the output. The synthesiser goes with the last of us and the closing
  // thread; an output that takes too long to close is left to the ending process.
  fluid_synth_all_sounds_off(engine.synth, -1);
  closeOutputWithin(kLongestClose);
}

void FluidPlayer::prepare(AudioOutput output, QString soundFont) {
  if (output == AudioOutput::Device && !openOutput(0)) {
    tellFromTheWorker(tr("No audio output could be opened (PulseAudio, ALSA and JACK were tried), so ZUMORI "
                         "is silent.\nCheck that a sound server is running and an output device is present, "
                         "then start ZUMORI again."));
  }
  const QFileInfo file(soundFont);
  if (!file.exists()) {
    finish(false, tr("The General MIDI SoundFont %1 is missing, so ZUMORI is silent.\n"
                     "Install it with: sudo apt-get install fluid-soundfont-gm")
                      .arg(soundFont));
    return;
  }
  if (fluid_synth_sfload(engine_->synth, soundFont.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
    finish(false, tr("The SoundFont %1 could not be read (it is damaged or not a SoundFont), so ZUMORI "
                     "is silent.\nReinstall it with: sudo apt-get install --reinstall fluid-soundfont-gm")
                      .arg(file.canonicalFilePath().isEmpty() ? soundFont : file.canonicalFilePath()));
    return;
  }
  finish(true, {});
  readAhead(soundFont);
  if (driver_ != nullptr) {
    superviseOutput();
  }
}

bool FluidPlayer::openOutput(std::size_t firstAttempt) {
  // A JACK client would otherwise try to start a JACK server of its own.
  setenv("JACK_NO_START_SERVER", "1", 0);
  // Makes the period the most PulseAudio may hold for us, not only its target: with the adjustment
  // on, the server is free to grow the buffer far beyond it.
  Engine& engine = *engine_;
  fluid_settings_setint(engine.settings, "audio.pulseaudio.adjust-latency", 0);
  for (std::size_t attempt = firstAttempt; attempt < kOutputs.size(); ++attempt) {
    const OutputAttempt& row = kOutputs[attempt];
    fluid_settings_setstr(engine.settings, "audio.driver", row.driver);
    if (row.periodSize > 0) {
      fluid_settings_setint(engine.settings, "audio.period-size", row.periodSize);
      fluid_settings_setint(engine.settings, "audio.periods", row.periods);
    }
    // The render thread has not started yet, so its own counters are still ours to reset. Notes
    // played while no output was open are past hearing, and no sign that this one fails.
    engine.mayPark = feedsItself(row);
    engine.heardNotes = engine.notesStarted.load();
    engine.notesRendered = engine.heardNotes;
    engine.silentFrames = 0;
    engine.lateRenders = 0;
    QStringList said;
    fluid_set_log_function(FLUID_WARN, collect, &said);
    fluid_set_log_function(FLUID_INFO, collect, &said);
    fluid_audio_driver_t* driver = new_fluid_audio_driver2(engine.settings, Engine::renderPeriod, &engine);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    if (driver == nullptr) {
      continue;
    }
    QString description = QStringLiteral("%1: asked %2 at %3 Hz")
                              .arg(QString::fromLatin1(row.driver), asked(row))
                              .arg(kSampleRate);
    description += said.isEmpty() ? QStringLiteral("; the driver reported no change")
                                  : QStringLiteral("; the driver reported: ") + said.join("; ");
    if (attempt > 0 && sameDriver(attempt, attempt - 1)) {
      // Started past the smaller row: the supervisor moved here because renders outran it.
      description += attempt > firstAttempt ? QStringLiteral(" (the smaller buffer did not open)")
                                            : QStringLiteral(" (renders outran the smaller buffer)");
    }
    const std::lock_guard lock(mutex_);
    driver_ = driver;
    attempt_ = attempt;
    output_ = description;
    outputOpened_ = true;
    return true;
  }
  return false;
}

bool FluidPlayer::closeOutputWithin(std::chrono::milliseconds limit) {
  if (driver_ == nullptr) {
    return true;
  }
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([driver = driver_, engine = engine_, closed] {
    delete_fluid_audio_driver(driver);
    closed->set_value();
  }).detach();
  driver_ = nullptr;
  return done.wait_for(limit) == std::future_status::ready;
}

void FluidPlayer::superviseOutput() {
  // Sleeps until the render thread finds its buffer too small, then moves to the larger row of
  // the same driver, if there is one.
  Engine& engine = *engine_;
  while (!engine.closing) {
    engine.overloaded.wait(false);
    const std::size_t larger = attempt_ + 1;
    if (engine.closing || larger >= kOutputs.size() || !sameDriver(attempt_, larger) ||
        !closeOutputWithin(kLongestClose)) {
      return;
    }
    engine.overloaded = false;
    openOutput(larger);
  }
}

int FluidPlayer::Engine::renderPeriod(void* self, int frames, int effectCount, float* effects[], int outCount,
                                      float* out[]) {
  return static_cast<Engine*>(self)->render(frames, effectCount, effects, outCount, out);
}

int FluidPlayer::Engine::render(int frames, int effectCount, float* effects[], int outCount, float* out[]) {
  // fluid_synth_process adds to what the buffers hold.
  for (int channel = 0; channel < outCount; ++channel) {
    std::fill_n(out[channel], frames, 0.0f);
  }
  const std::uint32_t notes = notesStarted.load();
  if (notes != heardNotes) {
    heardNotes = notes;
    silentFrames = 0;
  }
  if (silentFrames >= kSilentFramesBeforeResting && !closing) {
    // Nothing has sounded for a while: rather than render silence hundreds of times a second, the
    // output rests until the next note. A thread of FluidSynth's own waits for it, and the device
    // runs dry meanwhile; a server's callback cannot wait, so it gets silence without rendering.
    if (!mayPark) {
      return FLUID_OK;
    }
    notesStarted.wait(notes);
    heardNotes = notesStarted.load();
    silentFrames = 0;
  }
  // Every note started up to now is in this render.
  notesRendered = heardNotes;
  const auto start = std::chrono::steady_clock::now();
  int result = FLUID_OK;
  if (effectCount == 0) {
    // The driver has no separate effect outputs: reverb and chorus go into the dry ones.
    std::array<float*, 4> mixed = {out[0], out[1], out[0], out[1]};
    result = fluid_synth_process(synth, frames, static_cast<int>(mixed.size()), mixed.data(), outCount, out);
  } else {
    result = fluid_synth_process(synth, frames, effectCount, effects, outCount, out);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (took > std::chrono::duration<double>(double(frames) / kSampleRate) && ++lateRenders >= kLateRendersBeforeFallback &&
      !overloaded.exchange(true)) {
    overloaded.notify_all();
  }

  float peak = 0;
  for (int channel = 0; channel < outCount; ++channel) {
    for (int i = 0; i < frames; ++i) {
      peak = std::max(peak, std::abs(out[channel][i]));
    }
  }
  // Only the samples tell: asking the synthesiser for its voice count would take the lock that an
  // instrument change holds while it reads samples from disk.
  silentFrames = peak < kSilence ? silentFrames + frames : 0;
  return result;
}

void FluidPlayer::finish(bool loaded, const QString& problemText) {
  {
    const std::lock_guard lock(mutex_);
    if (loaded) {
      // Loading selects a preset on every channel; only the first ever plays, so the others let
      // go of theirs, and the drum kit's samples leave memory.
      for (int channel = 0; channel < kMidiChannels; ++channel) {
        if (channel != kChannel) {
          fluid_synth_unset_program(engine_->synth, channel);
        }
      }
      // Picks up an instrument chosen while the SoundFont was loading, and reads its samples now
      // rather than at the first note.
      fluid_synth_program_change(engine_->synth, kChannel, static_cast<int>(program_ - 1));
      ready_ = true;
    }
    done_ = true;
  }
  finished_.notify_all();
  if (!problemText.isEmpty()) {
    tellFromTheWorker(problemText);
  }
}

void FluidPlayer::tellFromTheWorker(const QString& problemText) {
  // problem() is emitted on the user-interface thread, as its listeners expect.
  QMetaObject::invokeMethod(this, [this, problemText] { emit problem(problemText); }, Qt::QueuedConnection);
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
    fluid_synth_program_change(engine_->synth, kChannel, static_cast<int>(program - 1));
  }
}

void FluidPlayer::playNote(std::int64_t note, std::int64_t velocity) {
  if (!ready_ || note < 0 || note > kMidiMax) {
    return;
  }
  if (velocity <= 0) {
    fluid_synth_noteoff(engine_->synth, kChannel, static_cast<int>(note));
    return;
  }
  // The loud end of the velocity bar goes past MIDI's 127; FluidSynth would refuse those notes.
  const auto clamped = velocity > kMidiMax ? kMidiMax : velocity;
  fluid_synth_noteon(engine_->synth, kChannel, static_cast<int>(note), static_cast<int>(clamped));
  // After the note is queued, so that a render woken by it also plays it.
  engine_->notesStarted.fetch_add(1);
  engine_->notesStarted.notify_one();
  watchOutput();
}

void FluidPlayer::watchOutput() {
  // One watch at a time: while notes stream in, the output is checked about once a second.
  if (!outputOpened_ || outputLost_ || outputWatch_.isActive()) {
    return;
  }
  watchedNotes_ = engine_->notesStarted.load();
  outputWatch_.start(kRenderDeadline);
}

void FluidPlayer::checkOutput() {
  const std::uint32_t rendered = engine_->notesRendered.load();
  // The counters wrap around; their difference says which is ahead.
  if (static_cast<std::int32_t>(rendered - watchedNotes_) >= 0) {
    // Heard. Notes played since then are watched in turn, even when no other note follows them.
    if (engine_->notesStarted.load() != rendered) {
      watchOutput();
    }
    return;
  }
  outputLost_ = true;
  emit problem(tr("The audio output stopped while playing (the sound server quit or stopped answering, or "
                  "the device went away), so ZUMORI is silent.\nCheck the sound server and the output "
                  "device, then start ZUMORI again."));
}

bool FluidPlayer::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  finished_.wait_for(lock, timeout, [this] { return done_; });
  return ready_;
}

void FluidPlayer::render(std::span<float> left, std::span<float> right) {
  // The same path as an output's, resting included.
  std::array<float*, 2> out = {left.data(), right.data()};
  engine_->render(static_cast<int>(left.size()), 0, nullptr, static_cast<int>(out.size()), out.data());
}

QString FluidPlayer::outputDescription() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

int FluidPlayer::activeVoices() const { return fluid_synth_get_active_voice_count(engine_->synth); }

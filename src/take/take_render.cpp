#include "take/take_render.h"

#include "sound/mapped_soundfont.h"
#include "sound/synth_settings.h"
#include "take/take_score.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kChannel = 0;
constexpr int kStereo = 2;
constexpr sf_count_t kChunk = 4096;  // frames rendered and written at a time, about 85 ms
// Below one step of 16-bit output: nothing anyone can hear is left of the release and the reverb.
constexpr float kSilence = 1.0f / 65536;
// However long a tail rings, the file ends this long after the last event.
constexpr sf_count_t kLongestTail = sf_count_t{60} * kSynthSampleRate;
// What the progress expects the tail to take, before it knows.
constexpr sf_count_t kExpectedTail = sf_count_t{2} * kSynthSampleRate;
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kProgressStep = 0.005;
constexpr float kLoudestSample = 32767;

QString tr(const char* text) { return QCoreApplication::translate("TakeRender", text); }

struct SettingsDeleter {
  void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};

// Rounded to the nearest step rather than to what each format's own conversion does, so that WAV
// and FLAC hold the very same samples.
short sixteenBits(float sample) {
  return static_cast<short>(std::lround(std::clamp(sample, -1.0f, 1.0f) * kLoudestSample));
}

int fileFormat(TakeFormat format) {
  return (format == TakeFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

sf_count_t frameOf(std::chrono::microseconds time) {
  return std::llround(double(time.count()) * kSynthSampleRate / kMicrosecondsPerSecond);
}

void play(fluid_synth_t* synth, const ScoreEvent& event) {
  switch (event.kind) {
  case TakeEventKind::Program:
    fluid_synth_program_change(synth, kChannel, event.value - 1);
    break;
  case TakeEventKind::NoteOn:
    fluid_synth_noteon(synth, kChannel, event.value, event.velocity);
    break;
  case TakeEventKind::NoteOff:
    fluid_synth_noteoff(synth, kChannel, event.value);
    break;
  }
}

// Renders and writes the synthesiser's output, chunk by chunk.
class Renderer {
public:
  Renderer(fluid_synth_t* synth, SNDFILE* file) : synth_(synth), file_(file) {}

  // Renders up to frames more; false when the file refused them.
  bool render(sf_count_t frames) {
    const auto count = static_cast<int>(frames);
    std::fill_n(left_.begin(), count, 0.0f);
    std::fill_n(right_.begin(), count, 0.0f);
    // As the live sound does: reverb and chorus mixed into the two outputs.
    std::array<float*, 2> out = {left_.data(), right_.data()};
    std::array<float*, 4> mixed = {left_.data(), right_.data(), left_.data(), right_.data()};
    fluid_synth_process(synth_, count, int(mixed.size()), mixed.data(), int(out.size()), out.data());
    peak_ = 0;
    for (int i = 0; i < count; ++i) {
      interleaved_[std::size_t(kStereo * i)] = sixteenBits(left_[std::size_t(i)]);
      interleaved_[std::size_t(kStereo * i + 1)] = sixteenBits(right_[std::size_t(i)]);
      peak_ = std::max({peak_, std::abs(left_[std::size_t(i)]), std::abs(right_[std::size_t(i)])});
    }
    rendered_ += frames;
    return sf_writef_short(file_, interleaved_.data(), frames) == frames;
  }
  sf_count_t rendered() const { return rendered_; }
  bool silent() const { return peak_ < kSilence; }

private:
  fluid_synth_t* synth_;
  SNDFILE* file_;
  std::vector<float> left_ = std::vector<float>(kChunk);
  std::vector<float> right_ = std::vector<float>(kChunk);
  std::vector<short> interleaved_ = std::vector<short>(kStereo * kChunk);
  sf_count_t rendered_ = 0;
  float peak_ = 0;
};

enum class Rendered { Complete, Cancelled, WriteFailed };

Rendered renderScore(fluid_synth_t* synth, Renderer& renderer, const std::vector<ScoreEvent>& score,
                     const RenderControl& control) {
  const auto cancelled = [&control] { return control.cancel != nullptr && control.cancel->load(); };
  const sf_count_t expected = frameOf(score.back().time) + kExpectedTail;
  // Often enough for a progress bar, seldom enough not to flood the thread that shows it.
  double reported = -1;
  const auto report = [&] {
    const double done = std::min(1.0, double(renderer.rendered()) / double(expected));
    if (control.progress && done - reported >= kProgressStep) {
      control.progress(done);
      reported = done;
    }
  };
  for (const ScoreEvent& event : score) {
    const sf_count_t at = frameOf(event.time);
    while (renderer.rendered() < at) {
      if (cancelled()) {
        return Rendered::Cancelled;
      }
      if (!renderer.render(std::min(kChunk, at - renderer.rendered()))) {
        return Rendered::WriteFailed;
      }
      report();
    }
    play(synth, event);
  }
  // Every note has been let go: the release and the reverb ring on until they fall silent.
  const sf_count_t last = renderer.rendered() + kLongestTail;
  do {
    if (cancelled()) {
      return Rendered::Cancelled;
    }
    if (!renderer.render(kChunk)) {
      return Rendered::WriteFailed;
    }
    report();
  } while (!(fluid_synth_get_active_voice_count(synth) == 0 && renderer.silent()) && renderer.rendered() < last);
  return Rendered::Complete;
}

}  // namespace

SaveOutcome renderTake(const QString& path, const TakeRecording& take, TakeFormat format, const RenderControl& control,
                       const QString& soundFont) {
  if (format == TakeFormat::Midi) {
    return failedToWrite(path, tr("a MIDI file is written, not rendered"));
  }
  const std::vector<ScoreEvent> score = arrangeTake(take);
  if (score.empty()) {
    return {SaveStatus::NothingToSave, {}};
  }

  const std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  if (!settings) {
    return failedToWrite(path, tr("FluidSynth could not create its settings"));
  }
  if (!applySynthSettings(settings.get())) {
    return failedToWrite(path, tr("FluidSynth refused the synthesiser's settings"));
  }
  const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth) {
    return failedToWrite(path, tr("FluidSynth could not create a synthesiser"));
  }
  // Read as the live synthesiser reads it, so that the render sounds as the take was heard.
  fluid_synth_add_sfloader(synth.get(), newMappedSoundFontLoader());
  if (!QFileInfo::exists(soundFont) ||
      fluid_synth_sfload(synth.get(), soundFont.toLocal8Bit().constData(), 1) == FLUID_FAILED) {
    return failedToWrite(path, tr("the SoundFont %1 could not be read").arg(soundFont));
  }

  // libsndfile writes into the temporary file the save renames over path once it is complete.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return failedToWrite(path, file.errorString());
  }
  SF_INFO info{};
  info.samplerate = kSynthSampleRate;
  info.channels = kStereo;
  info.format = fileFormat(format);
  SNDFILE* sound = sf_open_fd(file.handle(), SFM_WRITE, &info, SF_FALSE);
  if (sound == nullptr) {
    const QString reason = QString::fromUtf8(sf_strerror(nullptr));
    file.cancelWriting();
    return failedToWrite(path, reason);
  }

  Renderer renderer(synth.get(), sound);
  const Rendered rendered = renderScore(synth.get(), renderer, score, control);
  const QString writeError = QString::fromUtf8(sf_strerror(sound));
  const bool closed = sf_close(sound) == 0;
  if (rendered == Rendered::Cancelled) {
    file.cancelWriting();
    return {SaveStatus::Cancelled, {}};
  }
  if (rendered == Rendered::WriteFailed || !closed) {
    file.cancelWriting();
    return failedToWrite(path, writeError);
  }
  if (!file.commit()) {
    return failedToWrite(path, file.errorString());
  }
  if (control.progress) {
    control.progress(1.0);
  }
  return {SaveStatus::Saved, {}};
}

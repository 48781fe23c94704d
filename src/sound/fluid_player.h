#pragma once
// The real note player: FluidSynth with a General MIDI SoundFont, sounding through the first audio
// output that opens, with the smallest buffer it accepts. The SoundFont is read and the output
// opened on threads of their own, so the window never waits for them; notes asked for before the
// SoundFont is ready are simply not heard. Another SoundFont chosen while playing is read the same
// way, the old one playing on until the new one is ready. An output that stops is told once through problem(),
// looked for again quietly, and soundBack() says when it plays again.
#include "core/note_player.h"
#include "sound/output_watch.h"
#include "sound/sound_choices.h"
#include "sound/soundfonts.h"
#include "sound/synthesiser.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

struct SoundEngine;
class InstrumentLoader;
struct SoundFontEvents;
class OutputKeeper;

enum class AudioOutput {
  Device,  // the first that opens of the outputs OutputChoice names
  None,    // nothing opened: the caller renders samples itself (tests, benchmarks)
};

// Where the player sounds: a device through the driver the player chose (every one in turn for
// AudioDriver::Automatic), or no output.
// A device (the driver's own name for it) is used only with PulseAudio or ALSA; empty is the default,
// which follows the desktop's.
struct OutputChoice {
  OutputChoice(AudioOutput output, AudioDriver driver = AudioDriver::Automatic, std::string device = {})
      : output(output), driver(driver), device(std::move(device)) {}

  AudioOutput output;
  AudioDriver driver;
  std::string device;
};

class FluidPlayer : public QObject, public NotePlayer {
  Q_OBJECT
public:
  static constexpr int kSampleRate = Synthesiser::kSampleRate;
  // engine is the synthesiser made ahead, off the window's thread; none: made here.
  explicit FluidPlayer(OutputChoice output, QString soundFont = defaultSoundFont(),
                       std::shared_ptr<SoundEngine> engine = nullptr);
  ~FluidPlayer() override;

  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;
  // A MIDI keyboard's other messages, in their turn with the notes: a controller's value (both
  // 0..127; others are ignored) and the pitch bend (0..16383, 8192 the centre).
  void controlChange(int controller, int value) override;
  void pitchBend(int value) override;

  // Plays with another SoundFont: read off this thread while the one loaded plays on, then the next
  // note sounds from it with the instrument chosen. soundFontChanged() says when; problem() says why
  // not, and the one before stays.
  void setSoundFont(const QString& path);
  // The SoundFont playing; before one plays, the one asked for at the start.
  QString soundFont() const;
  // Sounds through another driver or device from now on: what rings stops, the output in use
  // closes, and the new one opens on its own thread as the first did, told as the first was. Only
  // for AudioOutput::Device.
  void setOutput(AudioDriver driver, const std::string& device);

  // Waits until the SoundFont is read; true when it loaded and notes will sound.
  bool waitUntilReady(std::chrono::milliseconds timeout);
  // Renders the next frames into left and right (equal sizes). Only for AudioOutput::None.
  void render(std::span<float> left, std::span<float> right);
  // Which output is in use: the buffer asked for and what the driver granted, or why a larger one
  // was taken. "none" without an output.
  QString outputDescription() const;
  // The latency of the output in use in milliseconds, from the period its driver granted; nothing
  // while none is open or before it first played.
  std::optional<double> outputLatencyMs() const;
  // The synthesiser and its outputs, shared with whatever else plays into them (a MIDI file).
  std::shared_ptr<SoundEngine> engine() const { return engine_; }
  // Voices FluidSynth is rendering now (a held or decaying note takes one or two).
  int activeVoices() const;
  // Whether the output is open and resting, rendering nothing while nothing sounds.
  bool outputResting() const;
  // Tells, on the user-interface thread, when notes stop reaching the output; a test hands it the
  // passing of its deadline.
  OutputWatch& outputWatch() { return watch_; }

signals:
  // Something went wrong that the person at the instrument should hear about, in words that say
  // what failed and what would fix it. Emitted on the user-interface thread.
  void problem(const QString& message);
  // The sound plays again after problem() said the output stopped or none opened, in words for the
  // player. Emitted on the user-interface thread.
  void soundBack(const QString& message);
  // setSoundFont()'s SoundFont plays from the next note on. Emitted on the user-interface thread.
  void soundFontChanged(const QString& path);
  // The SoundFont playing lacks the General MIDI program (1..128) chosen, so FluidSynth plays its
  // preset fallback in its place (empty: nothing sounds). Once for each SoundFont and program.
  // Emitted on the user-interface thread.
  void programMissing(int program, const QString& soundFont, const QString& fallback);

private:
  // Opens the driver's outputs (every one in turn for Automatic) on the keeper's thread.
  void keepOutput(AudioDriver driver, const std::string& device);
  void loaded(SoundFontLoad load, const QString& soundFont);
  SoundFontEvents soundFontEvents();
  void switched(const QString& path, SoundFontLoad load, const QString& problem);
  void outputOpened(const QString& description);
  void outputBack(const QString& description, const QString& name);
  // Says so from another thread: problem() is emitted on the user-interface thread, as its listeners expect.
  void tellFromAnotherThread(const QString& problem);
  // A note went unheard: the output is lost.
  void outputLost();
  // Tells the player the output stopped, unless they were told already.
  void tellLost();

  std::shared_ptr<SoundEngine> engine_;
  std::unique_ptr<class RestingRender> offline_;  // renders for the caller without an output
  OutputWatch watch_;
  std::unique_ptr<OutputKeeper> keeper_;
  std::unique_ptr<InstrumentLoader> loader_;

  std::atomic<bool> ready_ = false;
  std::atomic<bool> soundless_ = false;       // no SoundFont could be read: notes go nowhere
  std::atomic<bool> outputStarting_ = false;  // the keeper is opening its first output
  // The user-interface thread's.
  bool outputToldMissing_ = false;  // problem() said no output plays
  std::int64_t program_ = 1;
  std::set<std::pair<QString, int>> toldMissing_;  // SoundFonts and the programs they lack, told

  mutable std::mutex mutex_;  // guards what follows
  QString output_ = QStringLiteral("none");
  QString soundFont_;
};

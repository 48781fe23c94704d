#pragma once
// The real note player: FluidSynth with a General MIDI SoundFont, sounding through the first audio
// output that opens. The audio output and the SoundFont are prepared on a worker thread, so the
// window never waits for them; notes asked for before they are ready are simply not heard.
#include "platform/note_player.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

enum class AudioOutput {
  Device,  // the first of PulseAudio, ALSA, JACK that opens
  None,    // nothing opened: the caller renders samples itself (tests, benchmarks)
};

class FluidPlayer : public NotePlayer {
  Q_OBJECT
public:
  static constexpr int kSampleRate = 48000;
  static QString defaultSoundFont();

  explicit FluidPlayer(AudioOutput output, QString soundFont = defaultSoundFont(), QObject* parent = nullptr);
  ~FluidPlayer() override;

  void setInstrument(std::int64_t program) override;
  void playNote(std::int64_t note, std::int64_t velocity) override;

  // Waits until the worker has finished; true when the SoundFont is loaded and notes will sound.
  bool waitUntilReady(std::chrono::milliseconds timeout);
  // Renders the next frames into left and right (equal sizes). Only for AudioOutput::None.
  void render(std::span<float> left, std::span<float> right);
  // Which output is in use and with what buffer, once the worker has finished ("none" without one).
  QString outputDescription() const;

private:
  void prepare(AudioOutput output, QString soundFont);
  void openOutput();
  void finish(bool loaded, const QString& problem);

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_audio_driver_t* driver_ = nullptr;
  std::thread worker_;

  mutable std::mutex mutex_;  // guards everything below, and the program change after loading
  std::condition_variable finished_;
  bool done_ = false;
  std::atomic<bool> ready_ = false;
  std::int64_t program_ = 1;
  QString output_ = QStringLiteral("none");
};

#pragma once
// The real note player: FluidSynth with a General MIDI SoundFont, sounding through the first audio
// output that opens, with the smallest buffer it accepts. The audio output and the SoundFont are
// prepared on a worker thread, so the window never waits for them; notes asked for before they are
// ready are simply not heard.
#include "platform/note_player.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

struct _fluid_audio_driver_t;

enum class AudioOutput {
  Device,  // the first of PulseAudio, ALSA, JACK that opens
  None,    // nothing opened: the caller renders samples itself (tests, benchmarks)
};

class FluidPlayer : public QObject, public NotePlayer {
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
  // Which output is in use: the buffer asked for and what the driver granted, or why a larger one
  // was taken. "none" without an output.
  QString outputDescription() const;
  // Voices FluidSynth is rendering now (a held or decaying note takes one or two).
  int activeVoices() const;

signals:
  // Something went wrong that the person at the instrument should hear about, in words that say
  // what failed and what would fix it. Emitted on the user-interface thread.
  void problem(const QString& message);

private:
  struct Engine;  // the synthesiser and what the output's render thread shares with us

  void prepare(AudioOutput output, QString soundFont);
  bool openOutput(std::size_t firstAttempt);
  // Closes the output unless that takes longer than limit; then it is left to close, or not, alone,
  // keeping the synthesiser it reads from alive until it has.
  bool closeOutputWithin(std::chrono::milliseconds limit);
  void superviseOutput();
  void finish(bool loaded, const QString& problem);
  void tellFromTheWorker(const QString& problem);
  // Tells the player once when notes stop reaching the output: the sound server died or froze, or
  // the device went away.
  void watchOutput();
  void checkOutput();

  std::shared_ptr<Engine> engine_;
  std::thread worker_;

  // The output, opened and replaced by the worker only.
  _fluid_audio_driver_t* driver_ = nullptr;
  std::size_t attempt_ = 0;  // the row of the output table in use
  std::atomic<bool> outputOpened_ = false;

  // The user-interface thread's: the notes the output must have rendered when the watch ends.
  QTimer outputWatch_;
  std::uint32_t watchedNotes_ = 0;
  bool outputLost_ = false;

  mutable std::mutex mutex_;  // guards everything below, and the program change after loading
  std::condition_variable finished_;
  bool done_ = false;
  std::atomic<bool> ready_ = false;
  std::int64_t program_ = 1;
  QString output_ = QStringLiteral("none");
};

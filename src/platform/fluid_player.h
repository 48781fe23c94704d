#pragma once
// The real note player: FluidSynth with a General MIDI SoundFont, sounding through the first audio
// output that opens, with the smallest buffer it accepts. The audio output and the SoundFont are
// prepared on a worker thread, so the window never waits for them; notes asked for before they are
// ready are simply not heard.
#include "platform/note_player.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // Which output is in use: the buffer asked for and what the driver granted, or why a larger one
  // was taken. "none" without an output.
  QString outputDescription() const;
  // Voices FluidSynth is rendering now (a held or decaying note takes one or two).
  int activeVoices() const;

private:
  // The output's render callback, on the audio thread.
  static int renderPeriod(void* self, int frames, int effectCount, float* effects[], int outCount, float* out[]);
  void prepare(AudioOutput output, QString soundFont);
  bool openOutput(std::size_t firstAttempt);
  void closeOutput();
  // Closes the output unless that takes longer than limit; then it is left to close, or not, alone.
  bool closeOutputWithin(std::chrono::milliseconds limit);
  void superviseOutput();
  void finish(bool loaded, const QString& problem);

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  std::thread worker_;

  // The output, opened and replaced by the worker only.
  _fluid_audio_driver_t* driver_ = nullptr;
  std::size_t attempt_ = 0;  // the row of the output table in use

  // Shared with the audio thread.
  std::atomic<bool> mayPark_ = false;           // the output is fed by a thread of FluidSynth's, which may wait
  std::atomic<std::uint32_t> notesStarted_ = 0;  // wakes a parked render
  std::atomic<bool> overloaded_ = false;         // renders ran longer than their period: take a larger buffer
  std::atomic<bool> closing_ = false;
  // The audio thread's own: the notes it has seen started, frames of silence in a row, and renders
  // that ran late.
  std::uint32_t heardNotes_ = 0;
  int silentFrames_ = 0;
  int lateRenders_ = 0;

  mutable std::mutex mutex_;  // guards everything below, and the program change after loading
  std::condition_variable finished_;
  bool done_ = false;
  std::atomic<bool> ready_ = false;
  std::int64_t program_ = 1;
  QString output_ = QStringLiteral("none");
};

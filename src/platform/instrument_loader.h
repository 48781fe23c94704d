#pragma once
// Reads what takes long into the synthesiser on a thread of its own: the SoundFont at start-up, and
// the samples of each instrument chosen, so that whoever asks never waits for a disk. Notes that
// arrive while samples are being read wait in order behind them and sound as soon as they are read.
#include "platform/bounded_thread.h"
#include "platform/sound_engine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class InstrumentLoader {
public:
  // Quitting waits this long at most for a load under way; the process ending stops the rest.
  static constexpr std::chrono::milliseconds kLongestWait{400};

  // loaded is called once, on the loader's thread, when the SoundFont is read or could not be; the
  // first program is selected by then. It is not called after stop().
  InstrumentLoader(std::shared_ptr<SoundEngine> engine, std::string soundFont, std::int64_t firstProgram,
                   std::function<void(SoundFontLoad)> loaded);
  ~InstrumentLoader();
  InstrumentLoader(const InstrumentLoader&) = delete;
  InstrumentLoader& operator=(const InstrumentLoader&) = delete;

  // These two are called from one thread only (the user-interface thread), and never wait for the
  // loader.
  // Selects the General MIDI program (1..128) once its samples are read.
  void selectProgram(std::int64_t program);
  // Starts the note (velocity 1..127), or stops it (velocity 0): at once, unless samples are being
  // read, and then as soon as they are, in the order played.
  void play(int note, int velocity);
  // A controller's value or the pitch bend, in their turn with the notes.
  void controlChange(int controller, int value);
  void pitchBend(int value);

  // Waits until the SoundFont is read or could not be; nothing when the timeout passed first.
  std::optional<SoundFontLoad> waitUntilLoaded(std::chrono::milliseconds timeout);
  // Waits until everything asked for so far has reached the synthesiser; false on timeout. From the
  // thread that asks for programs and notes.
  bool waitUntilIdle(std::chrono::milliseconds timeout);
  // Returns at once; the loader finishes what it is doing on its own, and the destructor waits for it
  // kLongestWait at most from here.
  void stop();

private:
  struct Job;
  struct Shared;
  void add(const Job& job);
  void deliver(const Job& job);
  std::shared_ptr<Shared> shared_;
  BoundedThread thread_;
};

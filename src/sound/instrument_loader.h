#pragma once
// Reads what takes long into the synthesiser on threads of its own: the SoundFont at start-up, the
// samples of each instrument chosen, and another SoundFont chosen while playing, so that whoever
// asks never waits for a disk. Notes that arrive while samples are being read wait in order behind
// them and sound as soon as they are read; while another SoundFont is read, they play on the old.
#include "sound/sound_engine.h"
#include "threads/bounded_thread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the loader tells of SoundFonts chosen while playing, from its own threads.
struct SoundFontEvents {
  // What is wrong with a file, before FluidSynth reads it; empty when nothing is. Called without the
  // loader's lock, so it must not reach the objects of whoever asked.
  std::function<std::string(const std::string& path)> vet;
  // The SoundFont asked for is read: switchWhenRead() puts it in place.
  std::function<void()> read;
  // The SoundFont asked for plays from the next note on (Loaded), or it could not be read and the
  // one before plays on; problem is what vet found, if anything.
  std::function<void(const std::string& path, SoundFontLoad load, const std::string& problem)> switched;
  // The SoundFont playing lacks the General MIDI program selected; fallback is the preset FluidSynth
  // plays in its place (empty: none, so nothing sounds).
  std::function<void(const std::string& soundFont, std::int64_t program, const std::string& fallback)> programMissing;
};

class InstrumentLoader {
public:
  // Quitting waits this long at most for a load under way; the process ending stops the rest.
  static constexpr std::chrono::milliseconds kLongestWait{400};

  // loaded is called once, on the loader's thread, when the SoundFont is read or could not be; the
  // first program is selected by then. It is not called after stop().
  // The events are called after the loaded one, and not after stop() either.
  InstrumentLoader(std::shared_ptr<SoundEngine> engine, std::string soundFont, std::int64_t firstProgram,
                   std::function<void(SoundFontLoad)> loaded, SoundFontEvents events = {});
  ~InstrumentLoader();
  InstrumentLoader(const InstrumentLoader&) = delete;
  InstrumentLoader& operator=(const InstrumentLoader&) = delete;

  // These are called from one thread only (the user-interface thread), and never wait for the
  // loader.
  // Reads another SoundFont on a thread of its own, while the one loaded plays on; a later choice
  // replaces one not yet read. events.read says when it is ready for switchWhenRead().
  void setSoundFont(std::string path);
  // Puts a SoundFont read in place, in its turn with the notes: the next note sounds from it, with
  // the program selected. Nothing while none waits. Every note and program asks for it first.
  void switchWhenRead();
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
  BoundedThread reader_;  // reads the SoundFonts chosen while playing
};

#pragma once
// Where FluidSynth's log goes. Its warnings are noise to a player, its errors go to standard error,
// and what a driver says while it opens is kept for the output's description. The log function
// points at one object that lives as long as the program, so no thread can log into a dead one.
// The ALSA and JACK libraries' own messages go through here too, so that a quiet attempt to open an
// output is quiet all the way down.
#include <QStringList>

class FluidLog {
public:
  // Whether FluidSynth's errors still reach standard error while a driver's words are kept.
  enum class Errors { Shown, Hidden };

  // Points FluidSynth's log, and ALSA's and JACK's, here, once per process; later calls do nothing.
  static void install();

  class Capture;
};

// Keeps what FluidSynth says on the calling thread from its making to its end (other threads' messages
// are not the driver's). Only one at a time per thread.
class FluidLog::Capture {
public:
  explicit Capture(Errors errors);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The warnings and notes said so far, without the driver announcing its own name.
  QStringList said() const;
};

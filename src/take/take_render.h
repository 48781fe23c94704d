#pragma once
// A take rendered offline to a WAV or FLAC file through FluidSynth, with the live sound's SoundFont
// and settings, as fast as the processor allows. Runs on the calling thread: a caller that must
// stay responsive runs it on a worker, watching the progress and holding a cancel flag.
#include "take/save_outcome.h"
#include "take/take.h"
#include "take/take_format.h"

#include <QString>

#include <atomic>
#include <functional>

struct RenderControl {
  std::function<void(double done)> progress;  // 0..1, now and then; may be empty
  const std::atomic<bool>* cancel = nullptr;   // set to stop: nothing is written; may be null
};

// The audio ends once the last note's release and the reverb after it have died away. A file
// appears at path only when complete. format is WAV or FLAC.
SaveOutcome renderTake(const QString& path, const TakeRecording& take, TakeFormat format, const RenderControl& control,
                       const QString& soundFont);

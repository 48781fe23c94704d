#pragma once
// Reads what takes long into the synthesiser on a thread of its own: the SoundFont at start-up, and
// the samples of each instrument chosen, so that whoever asks never waits for a disk.
#include "platform/bounded_thread.h"
#include "platform/sound_engine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

  // Waits until the SoundFont is read or could not be; nothing when the timeout passed first.
  std::optional<SoundFontLoad> waitUntilLoaded(std::chrono::milliseconds timeout);
  // Returns at once; the loader finishes what it is doing on its own, and the destructor waits for it
  // kLongestWait at most from here.
  void stop();

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  BoundedThread thread_;
};

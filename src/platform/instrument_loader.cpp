#include "platform/instrument_loader.h"

#include <utility>

struct InstrumentLoader::Shared {
  Shared(std::shared_ptr<SoundEngine> engine, std::function<void(SoundFontLoad)> loaded)
      : engine(std::move(engine)), loaded(std::move(loaded)) {}

  const std::shared_ptr<SoundEngine> engine;
  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  std::function<void(SoundFontLoad)> loaded;  // emptied by stop()
  std::optional<SoundFontLoad> result;
  bool stopping = false;
};

InstrumentLoader::InstrumentLoader(std::shared_ptr<SoundEngine> engine, std::string soundFont,
                                   std::int64_t firstProgram, std::function<void(SoundFontLoad)> loaded)
    : shared_(std::make_shared<Shared>(std::move(engine), std::move(loaded))),
      thread_([shared = shared_, soundFont = std::move(soundFont), firstProgram] {
        const SoundFontLoad result = shared->engine->synth.loadSoundFont(soundFont.c_str());
        if (result == SoundFontLoad::Loaded) {
          // Reads the first instrument's samples now rather than at the first note.
          shared->engine->synth.selectProgram(firstProgram);
        }
        {
          const std::lock_guard lock(shared->mutex);
          shared->result = result;
          if (shared->loaded) {
            shared->loaded(result);
          }
        }
        shared->changed.notify_all();
      }) {}

InstrumentLoader::~InstrumentLoader() { stop(); }

void InstrumentLoader::stop() {
  if (!thread_.waitAtMost(kLongestWait)) {
    return;
  }
  const std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->loaded = {};
  shared_->changed.notify_all();
}

std::optional<SoundFontLoad> InstrumentLoader::waitUntilLoaded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [this] { return shared_->result.has_value(); });
  return shared_->result;
}

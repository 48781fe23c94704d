#include "platform/instrument_loader.h"

#include "platform/job_queue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// What waits for the loader, in the order it was asked for.
struct InstrumentLoader::Job {
  enum class Kind { Program, Note, Controller, PitchBend } kind = Kind::Note;
  std::int64_t value = 0;  // the program, the note, the controller, or the bend
  int velocity = 0;        // a note's (0 stops it), or a controller's value
};

namespace {

// Far more than anyone plays while one instrument's samples are read (a few tens of milliseconds).
constexpr std::size_t kWaitingJobs = 1024;
constexpr auto kPoll = std::chrono::microseconds(200);

}  // namespace

struct InstrumentLoader::Shared {
  Shared(std::shared_ptr<SoundEngine> engine, std::function<void(SoundFontLoad)> loaded)
      : engine(std::move(engine)), loaded(std::move(loaded)) {}

  void run(const std::string& soundFont, std::int64_t firstProgram);
  void work(const Job& job);
  // A note, controller or bend into the synthesiser.
  static void perform(SoundEngine& engine, const Job& job);
  void wake() {
    wakeups.fetch_add(1);
    wakeups.notify_one();
  }

  const std::shared_ptr<SoundEngine> engine;

  // Between the caller and the loader, without a lock: the caller counts what it added, the
  // loader what it has done; while they differ, whatever the caller plays waits its turn.
  JobQueue<Job, kWaitingJobs> waiting;
  std::size_t added = 0;  // the caller's
  std::atomic<std::size_t> done = 0;
  std::atomic<std::uint32_t> wakeups = 0;
  std::atomic<bool> stopping = false;

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  std::function<void(SoundFontLoad)> loaded;  // emptied by stop()
  std::optional<SoundFontLoad> result;
};

void InstrumentLoader::Shared::run(const std::string& soundFont, std::int64_t firstProgram) {
  const SoundFontLoad load = engine->synth.loadSoundFont(soundFont.c_str());
  if (load == SoundFontLoad::Loaded) {
    // Reads the first instrument's samples now rather than at the first note.
    engine->synth.selectProgram(firstProgram);
  }
  {
    const std::lock_guard lock(mutex);
    result = load;
    if (loaded) {
      loaded(load);
    }
  }
  changed.notify_all();
  while (!stopping && load == SoundFontLoad::Loaded) {
    const std::uint32_t seen = wakeups.load();
    while (const auto job = waiting.pop()) {
      work(*job);
      done.fetch_add(1);
    }
    wakeups.wait(seen);
  }
}

void InstrumentLoader::Shared::work(const Job& job) {
  if (job.kind != Job::Kind::Program) {
    perform(*engine, job);
    return;
  }
  // Only the last of programs chosen in a row is read: no note needs the others.
  const auto next = waiting.peek();
  if (!next || next->kind != Job::Kind::Program) {
    engine->synth.selectProgram(job.value);
  }
}

void InstrumentLoader::Shared::perform(SoundEngine& engine, const Job& job) {
  const auto value = static_cast<int>(job.value);
  switch (job.kind) {
    case Job::Kind::Note:
      if (job.velocity == 0) {
        engine.synth.noteOff(value);
      } else {
        engine.synth.noteOn(value, job.velocity);
        engine.notes.started();
      }
      return;
    case Job::Kind::Controller:
      engine.synth.controlChange(value, job.velocity);
      return;
    case Job::Kind::PitchBend:
      engine.synth.pitchBend(value);
      return;
    case Job::Kind::Program:
      engine.synth.selectProgram(job.value);
      return;
  }
}

InstrumentLoader::InstrumentLoader(std::shared_ptr<SoundEngine> engine, std::string soundFont,
                                   std::int64_t firstProgram, std::function<void(SoundFontLoad)> loaded)
    : shared_(std::make_shared<Shared>(std::move(engine), std::move(loaded))),
      thread_([shared = shared_, soundFont = std::move(soundFont), firstProgram] {
        shared->run(soundFont, firstProgram);
      }) {}

InstrumentLoader::~InstrumentLoader() { stop(); }

void InstrumentLoader::stop() {
  if (!thread_.waitAtMost(kLongestWait)) {
    return;
  }
  shared_->stopping = true;
  shared_->wake();
  const std::lock_guard lock(shared_->mutex);
  shared_->loaded = {};
}

void InstrumentLoader::add(const Job& job) {
  // Full only if a thousand notes came while one instrument was read: then waiting is all there is.
  while (!shared_->waiting.push(job)) {
    std::this_thread::sleep_for(kPoll);
  }
  ++shared_->added;
  shared_->wake();
}

void InstrumentLoader::selectProgram(std::int64_t program) {
  add({Job::Kind::Program, program});
}

void InstrumentLoader::play(int note, int velocity) { deliver({Job::Kind::Note, note, velocity}); }

void InstrumentLoader::controlChange(int controller, int value) {
  deliver({Job::Kind::Controller, controller, value});
}

void InstrumentLoader::pitchBend(int value) { deliver({Job::Kind::PitchBend, value}); }

void InstrumentLoader::deliver(const Job& job) {
  if (shared_->done.load() != shared_->added) {
    add(job);
    return;
  }
  // Nothing waits, and only this caller adds work: straight to the synthesiser.
  Shared::perform(*shared_->engine, job);
}

std::optional<SoundFontLoad> InstrumentLoader::waitUntilLoaded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [this] { return shared_->result.has_value(); });
  return shared_->result;
}

bool InstrumentLoader::waitUntilIdle(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (shared_->done.load() != shared_->added) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

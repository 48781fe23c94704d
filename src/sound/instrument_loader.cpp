#include "sound/instrument_loader.h"

#include "threads/job_queue.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

// What waits for the loader, in the order it was asked for.
struct InstrumentLoader::Job {
  enum class Kind { Program, Note, Controller, PitchBend, SoundFont } kind = Kind::Note;
  std::int64_t value = 0;  // the program, the note, the controller, or the bend
  int velocity = 0;        // a note's (0 stops it), or a controller's value
};

namespace {

// Reading a SoundFont leaves megabytes of the reader's scratch freed in this thread's heap, and
// unloading one frees the rest of it: handed back to the system rather than kept resident for
// ever by a program that may never need it again.
void giveBackFreedMemory() { malloc_trim(0); }

// Far more than anyone plays while one instrument's samples are read (a few tens of milliseconds).
constexpr std::size_t kWaitingJobs = 1024;
constexpr auto kPoll = std::chrono::microseconds(200);

}  // namespace

struct InstrumentLoader::Shared {
  Shared(std::shared_ptr<SoundEngine> engine, std::function<void(SoundFontLoad)> loaded, SoundFontEvents events)
      : engine(std::move(engine)), vet(std::move(events.vet)), loaded(std::move(loaded)), events(std::move(events)) {}

  void run(const std::string& soundFont, std::int64_t firstProgram);
  void work(const Job& job);
  // The reader's thread: each SoundFont asked for, read while the one loaded plays on.
  void readSoundFonts();
  ReadSoundFont read(const std::string& path, std::string& problem) const;
  // The loader's: the SoundFont read put in place of the one playing.
  void switchSoundFont();
  void select(std::int64_t program);
  // Tells whether the program selected is missing from the SoundFont playing.
  void checkProgram();
  // Calls one of the events, unless stop() came first.
  template <typename Event, typename... Arguments>
  void tell(Event SoundFontEvents::*event, const Arguments&... arguments) {
    const std::lock_guard lock(telling);
    if (events.*event) {
      (events.*event)(arguments...);
    }
  }
  // A note, controller or bend into the synthesiser.
  static void perform(SoundEngine& engine, const Job& job);
  void wake() {
    wakeups.fetch_add(1);
    wakeups.notify_one();
  }

  const std::shared_ptr<SoundEngine> engine;
  const std::function<std::string(const std::string&)> vet;

  // Between the caller and the loader, without a lock: the caller counts what it added, the
  // loader what it has done; while they differ, whatever the caller plays waits its turn.
  JobQueue<Job, kWaitingJobs> waiting;
  // The caller's. The first SoundFont's reading counts as the first job, so that a note played
  // while it is read waits for it rather than reach a synthesiser with nothing to play.
  std::size_t added = 1;
  std::atomic<std::size_t> done = 0;
  std::atomic<std::uint32_t> wakeups = 0;
  std::atomic<bool> stopping = false;
  std::atomic<bool> soundFontRead = false;  // one waits for switchWhenRead()

  // The loader's.
  std::string playing;  // the SoundFont playing; empty while none does
  std::int64_t program = 0;

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  std::function<void(SoundFontLoad)> loaded;  // emptied by stop()
  std::optional<SoundFontLoad> result;
  std::condition_variable soundFontWanted;
  std::optional<std::string> wanted;  // the SoundFont asked for last, not yet being read
  ReadSoundFont next;                 // read, waiting to be put in place
  std::string nextPath;

  // Held while an event is told, which may take a while (the SoundFont is read ahead): apart from
  // the lock above, so that the one asking for a SoundFont never waits for it.
  std::mutex telling;
  SoundFontEvents events;  // emptied by stop()
};

void InstrumentLoader::Shared::run(const std::string& soundFont, std::int64_t firstProgram) {
  const SoundFontLoad load = engine->synth.loadSoundFont(soundFont.c_str());
  program = firstProgram;
  if (load == SoundFontLoad::Loaded) {
    playing = soundFont;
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
  checkProgram();
  giveBackFreedMemory();
  done.fetch_add(1);
  // On even when the SoundFont could not be read: another chosen later may be.
  while (!stopping) {
    const std::uint32_t seen = wakeups.load();
    while (const auto job = waiting.pop()) {
      work(*job);
      done.fetch_add(1);
    }
    wakeups.wait(seen);
  }
}

void InstrumentLoader::Shared::work(const Job& job) {
  if (job.kind == Job::Kind::SoundFont) {
    switchSoundFont();
    return;
  }
  if (job.kind != Job::Kind::Program) {
    perform(*engine, job);
    return;
  }
  // Only the last of programs chosen in a row is read: no note needs the others.
  const auto following = waiting.peek();
  if (!following || following->kind != Job::Kind::Program) {
    select(job.value);
  }
}

void InstrumentLoader::Shared::select(std::int64_t chosen) {
  engine->synth.selectProgram(chosen);
  program = chosen;
  checkProgram();
}

void InstrumentLoader::Shared::checkProgram() {
  if (playing.empty() || engine->synth.hasProgram(program)) {
    return;
  }
  tell(&SoundFontEvents::programMissing, playing, program, engine->synth.presetName());
}

void InstrumentLoader::Shared::readSoundFonts() {
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mutex);
      soundFontWanted.wait(lock, [this] { return stopping || wanted.has_value(); });
      if (stopping) {
        return;
      }
      path = std::move(*wanted);
      wanted.reset();
    }
    std::string problem;
    ReadSoundFont font = read(path, problem);
    if (font.load() != SoundFontLoad::Loaded) {
      tell(&SoundFontEvents::switched, path, font.load(), problem);
      continue;
    }
    ReadSoundFont replaced;  // one read before and never put in place: unloaded outside the lock
    {
      const std::lock_guard lock(mutex);
      replaced = std::exchange(next, std::move(font));
      nextPath = path;
      soundFontRead = true;
    }
    tell(&SoundFontEvents::read);
  }
}

ReadSoundFont InstrumentLoader::Shared::read(const std::string& path, std::string& problem) const {
  problem = vet ? vet(path) : std::string();
  if (problem.empty()) {
    return engine->synth.readSoundFont(path.c_str());
  }
  return ReadSoundFont(std::filesystem::exists(path) ? SoundFontLoad::Unreadable : SoundFontLoad::Missing);
}

void InstrumentLoader::Shared::switchSoundFont() {
  ReadSoundFont font;
  std::string path;
  {
    const std::lock_guard lock(mutex);
    font = std::move(next);
    path = std::move(nextPath);
  }
  // A later choice read meanwhile was put in place by the job before this one.
  if (!font.holds()) {
    return;
  }
  engine->synth.switchTo(std::move(font));
  giveBackFreedMemory();
  playing = path;
  // Told before the switch is, so that whoever hears of the switch has heard of the program too.
  checkProgram();
  tell(&SoundFontEvents::switched, path, SoundFontLoad::Loaded, std::string());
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
    case Job::Kind::SoundFont:  // the loader's own work, never straight to the synthesiser
      return;
  }
}

InstrumentLoader::InstrumentLoader(std::shared_ptr<SoundEngine> engine, std::string soundFont,
                                   std::int64_t firstProgram, std::function<void(SoundFontLoad)> loaded,
                                   SoundFontEvents events)
    : shared_(std::make_shared<Shared>(std::move(engine), std::move(loaded), std::move(events))),
      thread_([shared = shared_, soundFont = std::move(soundFont), firstProgram] {
        shared->run(soundFont, firstProgram);
      }),
      reader_([shared = shared_] { shared->readSoundFonts(); }) {}

InstrumentLoader::~InstrumentLoader() { stop(); }

void InstrumentLoader::stop() {
  if (!thread_.waitAtMost(kLongestWait)) {
    return;
  }
  reader_.waitAtMost(kLongestWait);
  shared_->stopping = true;
  shared_->wake();
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->soundFontWanted.notify_all();
    shared_->loaded = {};
  }
  const std::lock_guard lock(shared_->telling);
  shared_->events = {};
}

void InstrumentLoader::setSoundFont(std::string path) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->wanted = std::move(path);
  }
  shared_->soundFontWanted.notify_one();
}

void InstrumentLoader::switchWhenRead() {
  if (shared_->soundFontRead.exchange(false)) {
    add({Job::Kind::SoundFont});
  }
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
  switchWhenRead();
  add({Job::Kind::Program, program});
}

void InstrumentLoader::play(int note, int velocity) { deliver({Job::Kind::Note, note, velocity}); }

void InstrumentLoader::controlChange(int controller, int value) {
  deliver({Job::Kind::Controller, controller, value});
}

void InstrumentLoader::pitchBend(int value) { deliver({Job::Kind::PitchBend, value}); }

void InstrumentLoader::deliver(const Job& job) {
  switchWhenRead();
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

#include "platform/output_keeper.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// How often the keeper looks whether a calm stretch has come, while the output is at a larger buffer.
constexpr std::chrono::seconds kCalmCheck{1};

}  // namespace

struct OutputKeeper::Shared {
  Shared(std::shared_ptr<SoundEngine> engine, OutputEvents events, std::span<const OutputAttempt> table)
      : engine(std::move(engine)), table(table.begin(), table.end()), events(std::move(events)) {}

  void run();
  // Opens the first row of [first, end) that opens; the row before an opened one is the smaller
  // buffer of the same driver when the output moves on from it.
  // Returns what opened, in words, or nothing.
  std::optional<QString> openFirst(std::size_t first, std::size_t end, FluidLog::Errors errors, Fallback movedOn);
  std::unique_ptr<OutputStream> openRow(std::size_t attempt, FluidLog::Errors errors);
  // Whether the output in use has rested, with no note started, through the calm stretch, as far
  // as looking every kCalmCheck tells; called with the lock held, by the keeper's thread, while the
  // output is at a larger buffer than its driver's smallest.
  bool calmEnough(std::chrono::milliseconds stretch);
  // Opens the driver's smallest buffer beside the resting output and puts it in its place, then
  // closes the old one; the old one stays when the small one does not open. Called with the lock held.
  void backToSmaller(std::unique_lock<std::mutex>& lock);
  // Opens the row with and puts it in place of the output in use, which it then closes; the output
  // stays open throughout. False, with the old one kept, when the row does not open. Called with
  // the lock held, which it lets go of while opening and closing.
  bool replaceOutput(std::unique_lock<std::mutex>& lock, std::size_t with, Fallback fallback);
  // Opens the next larger buffer of the driver and puts it in place of the output in use, which
  // renders nothing more from the start, so that the two never share what the synthesiser plays.
  // The output stays open throughout: notes played meanwhile wait in the synthesiser and sound as
  // soon as the larger one plays. False when it does not open (a device that takes one client at
  // a time): the caller closes the old one and tries again. Called with the lock held.
  bool moveUp(std::unique_lock<std::mutex>& lock);
  void tellOpened(const QString& description);
  void tell(const std::function<void(OutputEvents&)>& call) {
    const std::lock_guard lock(eventsMutex);
    call(events);
  }
  // The rows of the driver in use, from its smallest buffer.
  std::pair<std::size_t, std::size_t> rowsOfDriver() const {
    const std::size_t first = firstRowOfDriver(table, row);
    std::size_t end = first;
    while (end < table.size() && sameDriver(table[end], table[first])) {
      ++end;
    }
    return {first, end};
  }

  const std::shared_ptr<SoundEngine> engine;
  const std::vector<OutputAttempt> table;
  std::mutex eventsMutex;
  OutputEvents events;  // emptied by the owner when it goes

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  bool closing = false;
  bool lostReported = false;
  bool overloaded = false;
  std::unique_ptr<OutputStream> output;  // opened and closed outside the lock, by the keeper's thread only
  std::atomic<bool> open = false;
  std::size_t row = 0;  // the table's row of the output in use, or of the last one
  bool movedUp = false;  // the row in use was taken because the smaller one kept running dry

  // The keeper thread's own: the notes started when it last looked, and since when the output has
  // rested with that count unchanged.
  std::uint32_t notesSeen = 0;
  std::chrono::steady_clock::time_point calmSince;
};

OutputKeeper::OutputKeeper(std::shared_ptr<SoundEngine> engine, OutputEvents events,
                           std::span<const OutputAttempt> table)
    : shared_(std::make_shared<Shared>(std::move(engine), std::move(events), table)),
      thread_([shared = shared_] { shared->run(); }) {}

OutputKeeper::~OutputKeeper() { stop(); }

void OutputKeeper::stop() {
  if (!thread_.waitAtMost(kLongestClose)) {
    return;
  }
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
  const std::lock_guard lock(shared_->eventsMutex);
  shared_->events = {};
}

bool OutputKeeper::isOpen() const { return shared_->open; }

std::uint32_t OutputKeeper::notesTaken() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->output ? shared_->output->notesTaken() : shared_->engine->notes.value();
}

std::optional<double> OutputKeeper::latencyMs() const {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->output == nullptr) {
    return std::nullopt;
  }
  return ::latencyMs(shared_->table[shared_->row], shared_->output->periodFrames());
}

void OutputKeeper::lost() {
  {
    const std::lock_guard lock(shared_->mutex);
    // Only the output in use can be lost; while none is, it is being looked for already.
    shared_->lostReported = shared_->output != nullptr;
  }
  shared_->changed.notify_all();
}

std::optional<QString> OutputKeeper::Shared::openFirst(std::size_t first, std::size_t end, FluidLog::Errors errors,
                                                       Fallback movedOn) {
  for (std::size_t attempt = first; attempt < end; ++attempt) {
    auto opened = openRow(attempt, errors);
    if (opened == nullptr) {
      continue;
    }
    const bool afterSmaller = attempt > 0 && sameDriver(table[attempt - 1], table[attempt]);
    const Fallback fallback = !afterSmaller ? Fallback::None : attempt > first ? Fallback::SmallerFailed : movedOn;
    const QString description = describeOutput(table[attempt], opened->said(), fallback);
    const std::lock_guard lock(mutex);
    output = std::move(opened);
    row = attempt;
    open = true;
    lostReported = false;
    movedUp = fallback == Fallback::SmallerRanDry;
    return description;
  }
  return std::nullopt;
}

std::unique_ptr<OutputStream> OutputKeeper::Shared::openRow(std::size_t attempt, FluidLog::Errors errors) {
  return OutputStream::open(
      engine, table[attempt], errors,
      [this] {
        {
          const std::lock_guard lock(mutex);
          overloaded = true;
        }
        changed.notify_all();
      },
      // The output marks itself gone; taking the lock first keeps the wake-up from falling between
      // the loop's look and its wait.
      [this] {
        { const std::lock_guard lock(mutex); }
        changed.notify_all();
      });
}

bool OutputKeeper::Shared::calmEnough(std::chrono::milliseconds stretch) {
  const auto now = std::chrono::steady_clock::now();
  // A note started, or one still sounding (a held organ chord, a long tail), starts the stretch
  // anew: calm is rest, not merely no new notes.
  if (const std::uint32_t notes = engine->notes.value(); notes != notesSeen || !output->resting()) {
    notesSeen = notes;
    calmSince = now;
    return false;
  }
  return now - calmSince >= stretch;
}

void OutputKeeper::Shared::backToSmaller(std::unique_lock<std::mutex>& lock) {
  // Opened before the old one goes, so that a note played meanwhile is heard on the old one, and
  // none is lost if the small one does not open. Both may render for the moment they overlap.
  if (!replaceOutput(lock, firstRowOfDriver(table, row), Fallback::None)) {
    // Tried again after another calm stretch.
    calmSince = std::chrono::steady_clock::now();
  }
}

bool OutputKeeper::Shared::moveUp(std::unique_lock<std::mutex>& lock) {
  output->stopRendering();
  return replaceOutput(lock, row + 1, Fallback::SmallerRanDry);
}

bool OutputKeeper::Shared::replaceOutput(std::unique_lock<std::mutex>& lock, std::size_t with, Fallback fallback) {
  lock.unlock();
  auto opened = openRow(with, FluidLog::Errors::Hidden);
  std::optional<QString> description;
  if (opened != nullptr) {
    description = describeOutput(table[with], opened->said(), fallback);
  }
  lock.lock();
  if (opened == nullptr) {
    return false;
  }
  // Lost or closing meanwhile: the loop sees to the new one as it would have to the old.
  std::unique_ptr<OutputStream> old = std::exchange(output, std::move(opened));
  row = with;
  movedUp = fallback == Fallback::SmallerRanDry;
  lock.unlock();
  OutputStream::closeWithin(std::move(old), kLongestClose);
  tellOpened(*description);
  lock.lock();
  return true;
}

void OutputKeeper::Shared::tellOpened(const QString& description) {
  tell([&](OutputEvents& events) {
    if (events.opened) {
      events.opened(description);
    }
  });
}

void OutputKeeper::Shared::run() {
  // A sound server that goes away closes its socket under the client's feet: writing to it must
  // fail, not end the program with SIGPIPE. Blocked on this thread, and so on every thread the
  // drivers start from it (JACK's among them).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  if (const auto description = openFirst(0, table.size(), FluidLog::Errors::Shown, Fallback::None)) {
    tellOpened(*description);
  } else {
    tell([](OutputEvents& events) {
      if (events.noneOpened) {
        events.noneOpened();
      }
    });
  }
  // Where to look again when no output is open: the whole table until one has opened, then the
  // driver that was in use, so that a sound server's device is not taken from behind its back.
  std::pair<std::size_t, std::size_t> retryRows{0, table.size()};
  auto wait = kFirstRetry;
  auto calmStretch = kFirstCalmStretch;
  bool wentBack = false;  // the output has gone back to its smallest buffer once
  std::unique_lock lock(mutex);
  while (!closing) {
    if (output == nullptr) {
      lock.unlock();
      const auto reopened = openFirst(retryRows.first, retryRows.second, FluidLog::Errors::Hidden, Fallback::None);
      if (reopened) {
        tell([&](OutputEvents& events) {
          if (events.back) {
            events.back(*reopened, QString::fromUtf8(table[row].name));
          }
        });
      }
      lock.lock();
      if (!reopened) {
        changed.wait_for(lock, wait, [this] { return closing; });
        wait = std::min(wait * 2, kLongestRetry);
      }
      continue;
    }
    // At rest nothing is played to find a lost output out: the server's own word that it went away
    // (a restart, a crash) is what lets the output be open again before the next note.
    const auto told = [this] { return closing || lostReported || overloaded || output->serverGone(); };
    if (movedUp) {
      // Looked at every second, and only while at the larger buffer: at rest nothing else wakes.
      if (!changed.wait_for(lock, kCalmCheck, told)) {
        if (calmEnough(calmStretch)) {
          backToSmaller(lock);
          wentBack = wentBack || !movedUp;
        }
        continue;
      }
    } else {
      changed.wait(lock, told);
    }
    if (closing) {
      break;
    }
    const bool serverGone = output->serverGone();
    const bool wasLost = std::exchange(lostReported, false) || serverGone;
    const bool larger = std::exchange(overloaded, false) && !wasLost && row + 1 < table.size() &&
                        sameDriver(table[row], table[row + 1]);
    if (!wasLost && !larger) {
      continue;
    }
    if (larger) {
      // Once a return, not once a step: from the smallest buffer up through every larger one is
      // one more time the small buffer ran dry.
      if (wentBack && row == firstRowOfDriver(table, row)) {
        calmStretch = std::min(calmStretch * 2, kLongestCalmStretch);
      }
      notesSeen = engine->notes.value();
      calmSince = std::chrono::steady_clock::now();
      if (moveUp(lock)) {
        continue;
      }
    }
    std::unique_ptr<OutputStream> old = std::move(output);
    open = false;
    retryRows = rowsOfDriver();
    const std::size_t next = row + 1;
    lock.unlock();
    if (serverGone) {
      // Told before closing, which may take a while on a server that went away.
      tell([](OutputEvents& events) {
        if (events.lost) {
          events.lost();
        }
      });
    }
    OutputStream::closeWithin(std::move(old), kLongestClose);
    if (wasLost) {
      // Notes played while the output was gone went nowhere; none of them may sound late when it is back.
      engine->synth.forgetWhatSounded();
      wait = kFirstRetry;
    } else {
      if (const auto description = openFirst(next, next + 1, FluidLog::Errors::Shown, Fallback::SmallerRanDry)) {
        tellOpened(*description);
      }
    }
    lock.lock();
  }
  std::unique_ptr<OutputStream> last = std::move(output);
  open = false;
  lock.unlock();
  // Silence first, then close.
  engine->synth.allSoundsOff();
  last.reset();
}

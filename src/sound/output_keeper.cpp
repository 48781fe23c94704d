#include "sound/output_keeper.h"

#include <QLoggingCategory>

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
// The keeper's quiet retries, for whoever looks into a silence (QT_LOGGING_RULES=zumori.output.debug=true).
Q_LOGGING_CATEGORY(outputLog, "zumori.output", QtWarningMsg)
}  // namespace

struct OutputKeeper::Shared {
  Shared(std::shared_ptr<SoundEngine> engine, OutputEvents events, std::span<const OutputAttempt> table)
      : engine(std::move(engine)), table(table.begin(), table.end()), events(std::move(events)) {
    this->engine->outputClock.join(changed, mutex);
  }
  ~Shared() { engine->outputClock.leave(changed); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void run();
  // Carries out the life's action, with the lock held (let go of while opening, closing and
  // telling); an attempt's outcome, or nothing.
  std::optional<OutputEvent> carryOut(OutputAction action, std::unique_lock<std::mutex>& lock);
  // Waits, with the lock held, for the next event: one told from another thread, or the time the
  // life asked to be woken at.
  OutputEvent nextEvent(std::unique_lock<std::mutex>& lock, const OutputLife& life);
  // A look at the output at a larger buffer: whether it has rested, with no note started, since
  // the last look. Called with the lock held.
  OutputEvent look();
  // Whether the driver in use has a larger buffer than the row in use.
  bool hasLarger() const { return row + 1 < table.size() && sameDriver(table[row], table[row + 1]); }
  // Opens the first row of [first, end) that opens; the row before an opened one is the smaller
  // buffer of the same driver when the output moves on from it.
  // Returns what opened, in words, or nothing.
  std::optional<QString> openFirst(std::size_t first, std::size_t end, FluidLog::Errors errors, Fallback movedOn);
  std::unique_ptr<OutputStream> openRow(std::size_t attempt, FluidLog::Errors errors);
  // Opens the row with and puts it in place of the output in use, which it then closes; the output
  // stays open throughout, and a note played meanwhile is heard on the old one. What opened, in
  // words, or nothing, with the old one kept, when the row does not open. Called with the lock
  // held, which it lets go of while opening and closing.
  std::optional<QString> replaceOutput(std::unique_lock<std::mutex>& lock, std::size_t with, Fallback fallback);
  // Closes the output in use for the action (CloseLost, CloseGone or OpenNextLarger), with the
  // lock held, which it lets go of meanwhile.
  void closeOutput(std::unique_lock<std::mutex>& lock, OutputAction action);
  // Tells the owner what the action says: opened, back, or none opened.
  void tellOf(OutputAction action);
  void tellLost();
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

  // The keeper thread's own: where to look again when no output is open (the whole table until one
  // has opened, then the driver that was in use, so that a sound server's device is not taken from
  // behind its back), what the last attempt opened, and the notes started when it last looked.
  std::pair<std::size_t, std::size_t> retryRows{0, 0};
  std::optional<QString> lastOpened;
  std::uint32_t notesSeen = 0;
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

bool OutputKeeper::resting() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->output != nullptr && shared_->output->resting();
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
    {
      // Told to close while the last row kept it waiting (a server that hung): a keeper left
      // behind at quit must not start on the next, since the process may be ending around it.
      const std::lock_guard lock(mutex);
      if (closing) {
        return std::nullopt;
      }
    }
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

std::optional<QString> OutputKeeper::Shared::replaceOutput(std::unique_lock<std::mutex>& lock, std::size_t with,
                                                           Fallback fallback) {
  lock.unlock();
  auto opened = openRow(with, FluidLog::Errors::Hidden);
  std::optional<QString> description;
  if (opened != nullptr) {
    description = describeOutput(table[with], opened->said(), fallback);
  }
  lock.lock();
  if (opened == nullptr) {
    return std::nullopt;
  }
  // Lost or closing meanwhile: the loop sees to the new one as it would have to the old.
  std::unique_ptr<OutputStream> old = std::exchange(output, std::move(opened));
  row = with;
  lock.unlock();
  OutputStream::closeWithin(std::move(old), kLongestClose);
  lock.lock();
  return description;
}

void OutputKeeper::Shared::closeOutput(std::unique_lock<std::mutex>& lock, OutputAction action) {
  std::unique_ptr<OutputStream> old = std::move(output);
  open = false;
  retryRows = rowsOfDriver();
  lock.unlock();
  if (action == OutputAction::CloseGone) {
    // Told before closing, which may take a while on a server that went away.
    tellLost();
  }
  OutputStream::closeWithin(std::move(old), kLongestClose);
  if (action != OutputAction::OpenNextLarger) {
    // Notes played while the output was gone went nowhere; none of them may sound late when it is back.
    engine->synth.forgetWhatSounded();
  }
  lock.lock();
}

OutputEvent OutputKeeper::Shared::look() {
  // A note started, or one still sounding, is no rest (see OutputLife::look).
  if (const std::uint32_t notes = engine->notes.value(); notes != notesSeen || !output->resting()) {
    notesSeen = notes;
    return OutputEvent::Woke;
  }
  return OutputEvent::Rested;
}

OutputEvent OutputKeeper::Shared::nextEvent(std::unique_lock<std::mutex>& lock, const OutputLife& life) {
  // At rest nothing is played to find a lost output out: the server's own word that it went away
  // (a restart, a crash) is what lets the output be open again before the next note.
  const auto told = [this] {
    return closing || lostReported || overloaded || (output != nullptr && output->serverGone());
  };
  while (true) {
    const auto wakeAt = life.wakeAt();
    if (!engine->outputClock.waitUntil(changed, lock, wakeAt, told)) {
      return life.state() == OutputState::Larger && output != nullptr ? look() : OutputEvent::RetryDue;
    }
    if (closing) {
      return OutputEvent::Quit;
    }
    const bool unheard = std::exchange(lostReported, false);
    const bool ranDry = std::exchange(overloaded, false);
    if (output != nullptr && output->serverGone()) {
      return OutputEvent::ServerGone;
    }
    if (unheard) {
      return OutputEvent::Unheard;
    }
    // At the largest buffer, running dry changes nothing.
    if (ranDry && output != nullptr && hasLarger()) {
      notesSeen = engine->notes.value();
      return OutputEvent::RanDry;
    }
  }
}

std::optional<OutputEvent> OutputKeeper::Shared::carryOut(OutputAction action, std::unique_lock<std::mutex>& lock) {
  const auto outcome = [this](std::optional<QString> description) {
    lastOpened = std::move(description);
    return lastOpened ? OutputEvent::Opened : OutputEvent::Failed;
  };
  const auto unlocked = [&lock](auto&& step) {
    lock.unlock();
    auto result = step();
    lock.lock();
    return result;
  };
  switch (action) {
    case OutputAction::None:
    case OutputAction::Close:
      return std::nullopt;
    case OutputAction::OpenFirst:
      return outcome(unlocked([this] { return openFirst(0, table.size(), FluidLog::Errors::Shown, Fallback::None); }));
    case OutputAction::Retry: {
      std::optional<QString> opened = unlocked([this] {
        return openFirst(retryRows.first, retryRows.second, FluidLog::Errors::Hidden, Fallback::None);
      });
      qCDebug(outputLog, "retried the output: %s", opened ? qPrintable(*opened) : "none opened");
      return outcome(std::move(opened));
    }
    case OutputAction::MoveUp:
      // The old one renders nothing more from now on, so that the two never share what the
      // synthesiser plays; notes played meanwhile wait in it and sound as soon as the larger one plays.
      output->stopRendering();
      return outcome(replaceOutput(lock, row + 1, Fallback::SmallerRanDry));
    case OutputAction::OpenNextLarger: {
      const std::size_t next = row + 1;
      closeOutput(lock, action);
      return outcome(unlocked([&] { return openFirst(next, next + 1, FluidLog::Errors::Shown, Fallback::SmallerRanDry); }));
    }
    case OutputAction::BackToSmallest:
      // Opened before the old one goes, so that a note played meanwhile is heard on the old one,
      // and none is lost if the small one does not open. Both may render for the moment they overlap.
      return outcome(replaceOutput(lock, firstRowOfDriver(table, row), Fallback::None));
    case OutputAction::CloseLost:
    case OutputAction::CloseGone:
      closeOutput(lock, action);
      return std::nullopt;
    case OutputAction::TellLost:
      lock.unlock();
      tellLost();
      lock.lock();
      return std::nullopt;
    case OutputAction::TellOpened:
    case OutputAction::TellBack:
    case OutputAction::TellNoneOpened:
      lock.unlock();
      tellOf(action);
      lock.lock();
      return std::nullopt;
  }
  return std::nullopt;
}

void OutputKeeper::Shared::tellLost() {
  tell([](OutputEvents& events) {
    if (events.lost) {
      events.lost();
    }
  });
}

void OutputKeeper::Shared::tellOf(OutputAction action) {
  tell([this, action](OutputEvents& events) {
    if (action == OutputAction::TellOpened && events.opened) {
      events.opened(*lastOpened);
    } else if (action == OutputAction::TellBack && events.back) {
      events.back(*lastOpened, QString::fromUtf8(table[row].name));
    } else if (action == OutputAction::TellNoneOpened && events.noneOpened) {
      events.noneOpened();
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
  retryRows = {0, table.size()};
  OutputLife life;
  OutputStep step = life.start();
  std::unique_lock lock(mutex);
  while (step.action != OutputAction::Close) {
    const std::optional<OutputEvent> outcome = carryOut(step.action, lock);
    // The outcome of what was just done comes first; then whatever happened meanwhile.
    const OutputEvent event = outcome ? *outcome : nextEvent(lock, life);
    step = life.on(closing ? OutputEvent::Quit : event, engine->outputClock.now());
  }
  std::unique_ptr<OutputStream> last = std::move(output);
  open = false;
  lock.unlock();
  // Silence first, then close.
  engine->synth.allSoundsOff();
  last.reset();
}

#include "sound/output_watch.h"

#include <utility>

OutputWatch::OutputWatch(std::function<std::uint32_t()> started, std::function<std::uint32_t()> taken,
                         std::function<void()> lost, std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent),
      started_(std::move(started)),
      taken_(std::move(taken)),
      tellLost_(std::move(lost)),
      deadline_(deadline) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &OutputWatch::deadlinePassed);
}

void OutputWatch::noteStarted() {
  if (lost_ || timer_.isActive()) {
    return;
  }
  watched_ = started_();
  timer_.start(deadline_);
}

void OutputWatch::rearm() {
  lost_ = false;
  timer_.stop();
}

void OutputWatch::deadlinePassed() {
  timer_.stop();
  const std::uint32_t taken = taken_();
  // The counters wrap around; their difference says which is ahead.
  if (static_cast<std::int32_t>(taken - watched_) >= 0) {
    // Heard. Notes played since then are watched in turn, even when no other note follows them.
    if (started_() != taken) {
      noteStarted();
    }
    return;
  }
  lost_ = true;
  tellLost_();
}

#pragma once
// Notices, on the user-interface thread, when notes stop reaching the audio output: a note the
// output has not taken within the deadline will not be heard (the output's thread has ended, or
// waits on a server that no longer answers). Healthy outputs take a note within a period or two.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

class OutputWatch : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kDeadline{1000};

  // started counts the notes started, taken those the output has taken; both wrap around.
  // lost is called once, the first time a note is not taken in time, until rearm().
  OutputWatch(std::function<std::uint32_t()> started, std::function<std::uint32_t()> taken,
              std::function<void()> lost, std::chrono::milliseconds deadline = kDeadline, QObject* parent = nullptr);

  // A note was started: it is watched, unless one watch is running already (while notes stream in,
  // the output is checked about once per deadline).
  void noteStarted();
  // Watches again after a loss: an output has opened since.
  void rearm();
  bool hasLost() const { return lost_; }
  // Whether a note is being watched, its deadline still to come.
  bool watching() const { return timer_.isActive(); }
  // The deadline of the note watched has passed: what the timer does, and how a test hands the
  // time in without waiting for it.
  void deadlinePassed();

private:

  std::function<std::uint32_t()> started_;
  std::function<std::uint32_t()> taken_;
  std::function<void()> tellLost_;
  std::chrono::milliseconds deadline_;
  QTimer timer_;
  std::uint32_t watched_ = 0;
  bool lost_ = false;
};

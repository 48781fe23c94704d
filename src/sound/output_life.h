#pragma once
// An audio output's life as one state machine: what happened, at what time, decides what to do
// next. Nothing here opens, closes, waits or reads a clock: the keeper's thread carries out each
// action, hands in its outcome and every other event with the time, and sleeps until wakeAt().
#include <chrono>
#include <optional>

enum class OutputState {
  Opening,  // the first attempt, over every row of the table
  Open,     // an output plays, at the buffer the rows gave it
  Larger,   // an output plays at a larger buffer, taken because the smaller kept running dry
  Lost,     // none plays: the rows are tried again, less and less often
  Closed,   // quitting: nothing more happens
};

enum class OutputEvent {
  Opened,      // the action's attempt opened an output
  Failed,      // it opened nothing
  ServerGone,  // the output's server went away, or ended its stream
  Unheard,     // a note went unheard: the output stalls
  RanDry,      // the output kept running dry, and its driver has a larger buffer
  Rested,      // a look while Larger: the output rests, with no note started since the last look
  Woke,        // a look while Larger: a note started, or one still sounds
  RetryDue,    // wakeAt() came while Lost
  Quit,
};

enum class OutputAction {
  None,            // wait for the next event, or until wakeAt()
  OpenFirst,       // open the first row that opens, its errors shown: the start
  Retry,           // open the first row that opens of those to try again, quietly
  TellOpened,      // the output opened, or moved to another buffer: say so
  TellBack,        // an output opened again after none was: say the sound is back
  TellNoneOpened,  // nothing opened at the start: say so, and try again
  MoveUp,          // open the next larger buffer in place of the output, which stays open meanwhile
  OpenNextLarger,  // close the output, which did not make room for the larger one, then open that
  BackToSmallest,  // open the smallest buffer in place of the output, which stays open meanwhile
  CloseLost,       // close the output, which no longer plays; nothing played meanwhile sounds late
  CloseGone,       // the same, and tell the owner its server went away
  TellLost,        // the output was closed for a larger buffer that did not open: none plays; say so
  Close,           // silence and close for good
};

struct OutputStep {
  OutputState state;
  OutputAction action;

  bool operator==(const OutputStep&) const = default;
};

class OutputLife {
public:
  using Clock = std::chrono::steady_clock;

  // The first wait after a failed attempt, doubling up to the longest. Short enough that the sound
  // is back within a second or two of its server.
  static constexpr std::chrono::milliseconds kFirstRetry{100};
  static constexpr std::chrono::milliseconds kLongestRetry{1000};
  // How often the output is looked at while Larger, for the calm stretch.
  static constexpr std::chrono::milliseconds kCalmCheck{1000};
  // After the small buffer kept running dry, the output goes back to it once no note has started
  // for this long and nothing sounds: a burst of voices, or another program busy for a moment,
  // should not cost the player the small buffer's quick answer for the rest of the session. Each
  // time it runs dry again after going back, the stretch doubles, so that a machine that cannot
  // keep up stops trying before long.
  static constexpr std::chrono::milliseconds kFirstCalmStretch{5000};
  static constexpr std::chrono::milliseconds kLongestCalmStretch{320'000};

  // The first step: open an output.
  OutputStep start();
  OutputStep on(OutputEvent event, Clock::time_point now);
  OutputState state() const { return state_; }
  // When the keeper hands in the next timed event (RetryDue while Lost, a look while Larger);
  // nothing while it only waits for others.
  std::optional<Clock::time_point> wakeAt() const;

private:
  OutputStep opened(Clock::time_point now);
  OutputStep failed(Clock::time_point now);
  OutputStep lost(OutputEvent event, Clock::time_point now);
  OutputStep ranDry(Clock::time_point now);
  OutputStep look(OutputEvent event, Clock::time_point now);
  OutputStep stay() const { return {state_, OutputAction::None}; }
  OutputStep go(OutputState state, OutputAction action);
  OutputStep attempt(OutputAction action);

  OutputState state_ = OutputState::Opening;
  OutputAction pending_ = OutputAction::None;  // the attempt whose outcome comes next
  std::chrono::milliseconds retryWait_ = kFirstRetry;
  Clock::time_point retryAt_{};
  std::chrono::milliseconds calmStretch_ = kFirstCalmStretch;
  Clock::time_point calmSince_{};
  Clock::time_point lookAt_{};
  bool wentBack_ = false;  // the output has gone back to its smallest buffer once
};

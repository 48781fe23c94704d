#include "sound/output_life.h"

#include <algorithm>
#include <utility>

OutputStep OutputLife::start() { return attempt(OutputAction::OpenFirst); }

OutputStep OutputLife::go(OutputState state, OutputAction action) {
  state_ = state;
  return {state_, action};
}

OutputStep OutputLife::attempt(OutputAction action) {
  pending_ = action;
  return {state_, action};
}

OutputStep OutputLife::on(OutputEvent event, Clock::time_point now) {
  if (state_ == OutputState::Closed) {
    return stay();
  }
  switch (event) {
    case OutputEvent::Quit:
      return go(OutputState::Closed, OutputAction::Close);
    case OutputEvent::Opened:
      return pending_ != OutputAction::None ? opened(now) : stay();
    case OutputEvent::Failed:
      return pending_ != OutputAction::None ? failed(now) : stay();
    case OutputEvent::ServerGone:
    case OutputEvent::Unheard:
      return lost(event, now);
    case OutputEvent::RanDry:
      return ranDry(now);
    case OutputEvent::Rested:
    case OutputEvent::Woke:
      return look(event, now);
    case OutputEvent::RetryDue:
      return state_ == OutputState::Lost && now >= retryAt_ ? attempt(OutputAction::Retry) : stay();
  }
  return stay();
}

OutputStep OutputLife::opened(Clock::time_point now) {
  const OutputAction done = std::exchange(pending_, OutputAction::None);
  switch (done) {
    case OutputAction::Retry:
      return go(OutputState::Open, OutputAction::TellBack);
    case OutputAction::MoveUp:
    case OutputAction::OpenNextLarger:
      lookAt_ = now + kCalmCheck;
      return go(OutputState::Larger, OutputAction::TellOpened);
    case OutputAction::BackToSmallest:
      wentBack_ = true;
      return go(OutputState::Open, OutputAction::TellOpened);
    default:
      return go(OutputState::Open, OutputAction::TellOpened);
  }
}

OutputStep OutputLife::failed(Clock::time_point now) {
  const OutputAction done = std::exchange(pending_, OutputAction::None);
  switch (done) {
    case OutputAction::OpenFirst:
      // Tried again at once, quietly, then less and less often.
      retryAt_ = now;
      return go(OutputState::Lost, OutputAction::TellNoneOpened);
    case OutputAction::Retry:
      retryAt_ = now + retryWait_;
      retryWait_ = std::min(retryWait_ * 2, kLongestRetry);
      return stay();
    case OutputAction::MoveUp:
      // A device that takes one client at a time: the old one goes first.
      pending_ = OutputAction::OpenNextLarger;
      return go(OutputState::Lost, OutputAction::OpenNextLarger);
    case OutputAction::OpenNextLarger:
      // The old output is closed already, and the sound with it (often because its server went away
      // meanwhile, which nobody else will tell now): the player hears of it, and of its return.
      retryWait_ = kFirstRetry;
      retryAt_ = now;
      return go(OutputState::Lost, OutputAction::TellLost);
    case OutputAction::BackToSmallest:
      // Tried again after another calm stretch.
      calmSince_ = now;
      lookAt_ = now + kCalmCheck;
      return stay();
    default:
      return stay();
  }
}

OutputStep OutputLife::lost(OutputEvent event, Clock::time_point now) {
  // Only the output in use can be lost; while none is, it is being looked for already.
  if (state_ != OutputState::Open && state_ != OutputState::Larger) {
    return stay();
  }
  retryWait_ = kFirstRetry;
  retryAt_ = now;
  return go(OutputState::Lost, event == OutputEvent::ServerGone ? OutputAction::CloseGone : OutputAction::CloseLost);
}

OutputStep OutputLife::ranDry(Clock::time_point now) {
  if (state_ != OutputState::Open && state_ != OutputState::Larger) {
    return stay();
  }
  // Once a return, not once a step: from the smallest buffer up through every larger one is one
  // more time the small buffer ran dry.
  if (wentBack_ && state_ == OutputState::Open) {
    calmStretch_ = std::min(calmStretch_ * 2, kLongestCalmStretch);
  }
  calmSince_ = now;
  return attempt(OutputAction::MoveUp);
}

OutputStep OutputLife::look(OutputEvent event, Clock::time_point now) {
  if (state_ != OutputState::Larger) {
    return stay();
  }
  lookAt_ = now + kCalmCheck;
  // A note started, or one still sounding (a held organ chord, a long tail), starts the stretch
  // anew: calm is rest, not merely no new notes.
  if (event == OutputEvent::Woke) {
    calmSince_ = now;
    return stay();
  }
  return now - calmSince_ >= calmStretch_ ? attempt(OutputAction::BackToSmallest) : stay();
}

std::optional<OutputLife::Clock::time_point> OutputLife::wakeAt() const {
  switch (state_) {
    case OutputState::Lost:
      return retryAt_;
    case OutputState::Larger:
      return lookAt_;
    default:
      return std::nullopt;
  }
}

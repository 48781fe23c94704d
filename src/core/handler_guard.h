#pragma once
// One place where failures stop: a handler that fails is abandoned, the failure goes to the report
// it was handed, and the instrument plays on. No exception ever crosses the Qt event loop.
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

// Something the instrument needs is not there: a control, the note player.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where failures are told: the application shows them; tests keep them.
class FailureReport {
public:
  // where is the handler, as "<control>_<event>"; what says what failed.
  virtual void reportFailure(std::string_view where, std::string_view what) = 0;

protected:
  ~FailureReport() = default;
};

// Hands the failure to report; if even that fails, to standard error.
void reportUnhandled(FailureReport& report, std::string_view control, std::string_view event,
                     const std::exception& failure) noexcept;

// Runs handler; a failure inside it abandons the rest and is reported as "<control>_<event>".
// Steps already done stay done.
template <class Handler>
void guarded(FailureReport& report, std::string_view control, std::string_view event, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& failure) {
    reportUnhandled(report, control, event, failure);
  } catch (...) {
    reportUnhandled(report, control, event, std::runtime_error("unknown failure"));
  }
}

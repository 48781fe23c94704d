#pragma once
// One place where failures stop: an event handler that fails is abandoned, the failure is reported
// to whoever listens, and the instrument plays on. No exception ever crosses the Qt event loop.
#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Something the instrument needs is not there: a control, the note player, the application object.
class Failure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Implemented by the application object; the guard finds it through QCoreApplication::instance().
class FailureReport {
public:
  virtual void reportFailure(const QString& where, const QString& what) = 0;

protected:
  ~FailureReport() = default;
};

// Hands the failure to the registered report, or to standard error when there is none.
void reportUnhandled(std::string_view where, std::string_view event, const std::exception& failure) noexcept;

// Runs handler; a failure inside it abandons the rest and is reported as "<control>_<event>".
// Steps already done stay done. Returns whether the handler ran to its end.
template <class Handler>
bool guarded(std::string_view control, std::string_view event, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const std::exception& failure) {
    reportUnhandled(control, event, failure);
  } catch (...) {
    reportUnhandled(control, event, std::runtime_error("unknown failure"));
  }
  return false;
}

#pragma once
// When something happened inside a call, as the program's own clock saw it: some time between the
// moment just before the call and the moment it returned. Comparing the program's timestamps with
// the test's own clock read next to the call would count the call's own latency (a first click
// wakes the output, a busy machine takes the processor away) as the program's error; bracketing
// the call counts only what the program got wrong.
#include <chrono>
#include <utility>

struct Moment {
  using Clock = std::chrono::steady_clock;
  Clock::time_point before;
  Clock::time_point after;

  template <class Call>
  static Moment during(Call&& call) {
    Moment moment{Clock::now(), {}};
    std::forward<Call>(call)();
    moment.after = Clock::now();
    return moment;
  }

  // The shortest and the longest the gap from `from` to `to` can have been, in milliseconds.
  static double shortestGap(const Moment& from, const Moment& to) { return milliseconds(to.before - from.after); }
  static double longestGap(const Moment& from, const Moment& to) { return milliseconds(to.after - from.before); }

private:
  static double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }
};

/*
 * Joins control and event into one name, "Save" and "Click" giving "Save_Click", and reports the
 * failure under it; anything thrown meanwhile, even by building the name, ends as a fixed line on
 * standard error.
 */
#include "core/handler_guard.h"

#include <cstdio>
#include <string>

void reportUnhandled(FailureReport& report, std::string_view control, std::string_view event,
                     const std::exception& failure) noexcept {
  try {
    std::string handler(control);
    if (!event.empty()) {
      handler += '_';
      handler += event;
    }
    report.reportFailure(handler, failure.what());
  } catch (...) {
    std::fputs("zumori: a handler failed and the report itself failed\n", stderr);
  }
}

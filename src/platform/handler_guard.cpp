/*
 * Turns a caught exception into one report, handed to the application object if it implements
 * FailureReport and otherwise printed on standard error.
 */
#include "platform/handler_guard.h"

#include <QCoreApplication>

#include <cstdio>

void reportUnhandled(std::string_view where, std::string_view event, const std::exception& failure) noexcept {
  try {
    QString handler = QString::fromUtf8(where.data(), static_cast<qsizetype>(where.size()));
    if (!event.empty()) {
      handler += u'_' + QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
    }
    const QString what = QString::fromUtf8(failure.what());
    // Null also when no application object exists, so early failures get printed.
    if (auto* report = dynamic_cast<FailureReport*>(QCoreApplication::instance())) {
      report->reportFailure(handler, what);
      return;
    }
    std::fprintf(stderr, "zumori: %s failed: %s\n", qPrintable(handler), qPrintable(what));
  } catch (...) {
    // An exception escaping this noexcept function would terminate the program, so a fixed text
    // needing no conversion is written.
    std::fputs("zumori: a handler failed and the report itself failed\n", stderr);
  }
}

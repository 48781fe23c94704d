#pragma once
// Tests that need a program of the system's (a sound server, jackd) skip where it is not installed,
// naming it, rather than fail on a machine that lacks it.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

inline bool installed(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

// Returns from the test, or from its SetUp, as skipped.
#define SKIP_UNLESS_INSTALLED(program)                       \
  do {                                                       \
    if (!installed(program)) {                               \
      GTEST_SKIP() << (program) << " is not installed here"; \
    }                                                        \
  } while (false)

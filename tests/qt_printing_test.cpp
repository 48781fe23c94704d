/*
 * Checks that GoogleTest prints a QString as quoted text, with a character outside ASCII kept
 * intact.
 */
#include "qt_printing.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPrinting, AFailureShowsAQStringAsItsText) {
  EXPECT_EQ(::testing::PrintToString(QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")),
            "\"/usr/share/sounds/sf2/TimGM6mb.sf2\"");
  EXPECT_EQ(::testing::PrintToString(QStringLiteral("C♯4")), "\"C♯4\"");
}

}  // namespace

/*
 * Checks that control() finds a widget by object name and kind, or throws a Failure saying what is
 * wrong, and that the random sources keep to their range and script.
 */
#include "command_line.h"
#include "window/controls.h"

#include "core/random_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>

using ::testing::HasSubstr;

TEST(ControlLookup, SaysWhatIsMissingOrOfTheWrongKind) {
  CommandLine commandLine;
  QApplication application(commandLine.argc, commandLine.argv);
  QWidget window;
  auto* slider = new QSlider(&window);
  slider->setObjectName("PitchSlider");
  // Two levels below the window, so a lookup among direct children alone would miss it.
  auto* inner = new Rectangle(new Rectangle(&window));
  inner->setObjectName("Rectangle20");

  EXPECT_EQ(&control<QSlider>(window, "PitchSlider"), slider);
  EXPECT_EQ(&control<Rectangle>(window, "Rectangle20"), inner);
  try {
    control<Oval>(window, "PitchSlider");
    FAIL() << "a slider was taken for a pad";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("PitchSlider is a QSlider, not a Oval"));
  }
  try {
    control<Oval>(window, "Oval1");
    FAIL() << "a missing pad was found";
  } catch (const Failure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("Oval1 is missing"));
  }
}

TEST(RandomSources, StayInTheHalfOpenUnitInterval) {
  // A fixed seed gives the same values on every run.
  StdRandomSource random(7);
  for (int i = 0; i < 100000; ++i) {
    const double value = random.next();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  ScriptedRandomSource scripted({0.25, 0.5});
  EXPECT_EQ(scripted.next(), 0.25);
  EXPECT_EQ(scripted.next(), 0.5);
  // The script starts over once its two values are used up.
  EXPECT_EQ(scripted.next(), 0.25);
}

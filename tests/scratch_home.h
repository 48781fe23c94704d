#pragma once
// The instrument with a recording player, started in a home of the test's own: its music folder,
// where Ctrl+S saves, and its settings are thrown away with it.
#include "instrument_fixture.h"
#include "scoped_environment.h"

#include <QTemporaryDir>

class InstrumentInScratchHome : public InstrumentTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    environment.set("HOME", home.path().toStdString());
    environment.set("XDG_CONFIG_HOME", home.filePath("config").toStdString());
    InstrumentTest::SetUp();
  }

  QTemporaryDir home;
  ScopedEnvironment environment;
};

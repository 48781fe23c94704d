#include "instrument_fixture.h"

#include "settings/instruments.h"
#include "settings/pitch_velocity.h"
#include "window/controls.h"

#include <QComboBox>

#include <set>

TEST(PitchMapping, StepsWholeOctavesAroundFiveAndIgnoresOtherValues) {
  for (std::int64_t value = 1; value <= 9; ++value) {
    EXPECT_EQ(pitchFor(value), 12 * (value - 5));
  }
  for (std::int64_t value : {-3, 0, 10, 1000}) {
    EXPECT_EQ(pitchFor(value), std::nullopt);
  }
}

TEST(VelocityMapping, IsLouderAtSmallValuesAndUnclampedEverywhere) {
  EXPECT_EQ(velocityFor(1), 154);
  EXPECT_EQ(velocityFor(8), 112);
  EXPECT_EQ(velocityFor(20), 40);
  EXPECT_EQ(velocityFor(30), -20);
  for (std::int64_t value = 1; value < 20; ++value) {
    EXPECT_EQ(velocityFor(value) - velocityFor(value + 1), 6);
  }
}

TEST(Instruments, AreTheGeneralMidiListWithItsOwnSpellings) {
  EXPECT_EQ(kInstrumentNames.front(), "Acoustic Grand Piano");
  EXPECT_EQ(kInstrumentNames[2], "Elactric Grand Piano");
  EXPECT_EQ(kInstrumentNames.back(), "Gunshot Table");
  EXPECT_EQ(kInstrumentNames[38], kInstrumentNames[62]);
  EXPECT_EQ(kInstrumentNames[39], kInstrumentNames[63]);
  const std::set<std::string_view> distinct(kInstrumentNames.begin(), kInstrumentNames.end());
  EXPECT_EQ(distinct.size(), 126u);  // only the two Synth Bass names repeat
  for (std::string_view name : kInstrumentNames) {
    EXPECT_FALSE(name.starts_with("@"));
  }
}

using Popup = InstrumentTest;

TEST_F(Popup, ShowsEveryInstrumentByNameInOrder) {
  auto& popup = control<QComboBox>(content(), "MusicPopupMenu");
  ASSERT_EQ(popup.count(), 128);
  for (int i = 0; i < popup.count(); ++i) {
    EXPECT_EQ(popup.itemText(i).toStdString(), kInstrumentNames[static_cast<std::size_t>(i)]);
  }
}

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

// The names that read otherwise than the usual General MIDI names in a way a spelling checker, or
// a tidy-minded reader, would "mend". They are the instrument's own texts, written out here as the
// instrument shows them, so that mending one fails this test.
struct OwnSpelling {
  std::int64_t instrument;  // 1..128
  std::string_view name;
};

constexpr OwnSpelling kOwnSpellings[] = {
    // Misspelt.
    {3, "Elactric Grand Piano"},
    {17, "Draw Oragan"},
    {18, "Persussive Organ"},
    {76, "Pan Fluete"},
    {112, "Shannai"},
    {120, "Reverse Symbal"},
    // Words of the instrument's own that a spelling checker does not know.
    {55, "Synvox"},
    {78, "Zumorihati"},
    {84, "Chiffer"},
    {116, "WoodBlock"},
    // Capitals and wording as the instrument has them.
    {15, "Tubular bells"},
    {28, "Electric clean Guitar"},
    {77, "Bottle blow"},
    {128, "Gunshot Table"},
};

TEST(Instruments, KeepTheirOwnSpellingsToTheLetter) {
  for (const OwnSpelling& own : kOwnSpellings) {
    SCOPED_TRACE(own.instrument);
    EXPECT_EQ(kInstrumentNames.at(static_cast<std::size_t>(listIndexOf(own.instrument))), own.name);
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

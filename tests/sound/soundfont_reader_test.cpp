// A SoundFont read apart from the synthesiser that plays, then put in its place, or dropped.
#include "sound/played_notes.h"
#include "sound/synthesiser.h"
#include "sound/tiny_soundfont.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test starts with a Synthesiser that has loaded default-GM.sf2 and selected the violin, and
// with a piano-only SoundFont written to a temporary folder. readSoundFont() returns a result of
// its own, whose load() tells how the reading went, and only switchTo(), which takes it by move,
// changes what plays. The preset name, the programs found and the number of SoundFonts loaded show
// which one is in place.
class ReadingASoundFont : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QFile file(tiny);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tinySoundFont("Tiny", {kPiano}));
    // Closed before anything reads it by path: bytes still in QFile's buffer would be missing from
    // the file.
    file.close();
    ASSERT_EQ(synth.loadSoundFont("/usr/share/sounds/sf2/default-GM.sf2"), SoundFontLoad::Loaded);
    synth.selectProgram(kViolin);
  }

  QTemporaryDir folder;
  // Built from folder, so it must stay declared after it.
  const QString tiny = folder.filePath("tiny.sf2");
  Synthesiser synth;
};

TEST_F(ReadingASoundFont, PutInPlaceItReplacesTheOneThatPlayedAndKeepsTheProgram) {
  ReadSoundFont read = synth.readSoundFont(tiny.toLocal8Bit().constData());
  ASSERT_EQ(read.load(), SoundFontLoad::Loaded);
  EXPECT_EQ(synth.presetName(), "Violin") << "reading alone changes nothing that plays";

  synth.switchTo(std::move(read));

  EXPECT_EQ(synth.soundFontsLoaded(), 1);
  EXPECT_FALSE(synth.hasProgram(kViolin));
  EXPECT_TRUE(synth.hasProgram(kPiano));
  EXPECT_EQ(synth.presetName(), "Tiny 1") << "FluidSynth's stand-in for the violin it lacks";
}

TEST_F(ReadingASoundFont, DroppedItNeverReachesTheOneThatPlays) {
  { const ReadSoundFont dropped = synth.readSoundFont(tiny.toLocal8Bit().constData()); }
  // The braces above have already destroyed the read SoundFont, so these checks see what its end
  // left behind.
  EXPECT_EQ(synth.soundFontsLoaded(), 1);
  EXPECT_TRUE(synth.hasProgram(kViolin));
  EXPECT_EQ(synth.presetName(), "Violin");
}

TEST_F(ReadingASoundFont, AMissingFileOrOneThatIsNoSoundFontIsSaidSo) {
  EXPECT_EQ(synth.readSoundFont(folder.filePath("gone.sf2").toLocal8Bit().constData()).load(), SoundFontLoad::Missing);
  const QString notes = folder.filePath("notes.sf2");
  QFile file(notes);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("shopping list\n");
  file.close();
  EXPECT_EQ(synth.readSoundFont(notes.toLocal8Bit().constData()).load(), SoundFontLoad::Unreadable);
  EXPECT_EQ(synth.presetName(), "Violin");
}

}  // namespace

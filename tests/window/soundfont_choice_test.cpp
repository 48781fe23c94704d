// A SoundFont chosen in the preferences plays at once: the real window headless, with the real
// player rendering offline, and SoundFonts from a small fixture folder.
#include "instrument_fixture.h"

#include "choices/preferences.h"
#include "scoped_environment.h"
#include "settings/instruments.h"
#include "sound/fluid_player.h"
#include "sound/played_notes.h"
#include "sound/tiny_soundfont.h"
#include "window/preferences_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

constexpr int kChoiceTakesAtMostMs = 10000;
constexpr float kHeard = 1e-3F;  // silence renders below a millionth

class ChoosingASoundFont : public LiveInstrument {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    environment_.set("XDG_DATA_HOME", folder_.filePath("data").toStdString());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
    start([] { return std::make_unique<FluidPlayer>(AudioOutput::None); });
    ASSERT_TRUE(player().waitUntilReady(30s));
  }

  FluidPlayer& player() { return dynamic_cast<FluidPlayer&>(app().notePlayer()); }

  // A SoundFont in the player's own folder, where the preferences find it.
  QString write(const QString& name, const QByteArray& bytes) {
    const QDir soundFonts(folder_.filePath("data/soundfonts"));
    EXPECT_TRUE(soundFonts.mkpath("."));
    QFile file(soundFonts.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return file.fileName();
  }

  // Opens the preferences with Ctrl+, and types the start of a SoundFont's name into their list (no
  // space: that opens the list's popup).
  PreferencesDialog& choose(const QString& name) {
    PreferencesDialog& dialog = openPreferencesWithTheShortcut();
    auto* list = dialog.findChild<QComboBox*>("SoundFonts");
    list->setFocus();
    QTest::keyClicks(list, name);
    EXPECT_TRUE(list->currentText().startsWith(name)) << list->currentText().toStdString();
    return dialog;
  }

  static QString shown(const PreferencesDialog& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      texts << label->text();
    }
    return texts.join('\n');
  }

private:
  QTemporaryDir folder_;
  ScopedEnvironment environment_;
};

TEST_F(ChoosingASoundFont, PlaysItAtOnceAndRemembersIt) {
  const QString mine = write("mine.sf2", tinySoundFont("My Own Font", {kPiano}));
  QSignalSpy changed(&player(), &FluidPlayer::soundFontChanged);

  PreferencesDialog& dialog = choose("My");
  ASSERT_TRUE(changed.wait(kChoiceTakesAtMostMs));

  EXPECT_EQ(player().soundFont(), mine);
  EXPECT_EQ(loadPreferences(*openPreferences()).preferences.soundFont, mine);
  EXPECT_THAT(shown(dialog).toStdString(), HasSubstr("ZUMORI plays with My Own Font now."));
  // A pad played now sounds from it.
  click("Oval1");
  std::vector<float> left(FluidPlayer::kSampleRate / 4), right(left.size());
  player().render(left, right);
  EXPECT_GT(*std::ranges::max_element(left), kHeard);
}

TEST_F(ChoosingASoundFont, OneThatLacksTheInstrumentIsToldOnceAndTheNoteStillSounds) {
  write("piano.sf2", tinySoundFont("Only A Piano", {kPiano}));
  chooseInstrument(static_cast<int>(listIndexOf(kViolin)));
  QSignalSpy changed(&player(), &FluidPlayer::soundFontChanged);
  choose("Only");
  ASSERT_TRUE(changed.wait(kChoiceTakesAtMostMs));
  for (int note = 0; note < 3; ++note) {
    click("Oval1");
  }
  // Rendering waits until the notes have reached the synthesiser; what they made the player tell
  // has been posted by then.
  std::vector<float> left(FluidPlayer::kSampleRate / 4), right(left.size());
  player().render(left, right);
  QCoreApplication::processEvents();

  const auto told = std::ranges::count_if(app().reports(), [](const QString& report) {
    return report.contains(QStringLiteral("piano.sf2 has no %1").arg(QString::fromUtf8(kInstrumentNames[kViolin - 1])));
  });
  EXPECT_EQ(told, 1);
  EXPECT_GT(*std::ranges::max_element(left), kHeard);
}

TEST_F(ChoosingASoundFont, ATakeSavedAsAudioAfterwardsRendersWithIt) {
  const QString mine = write("mine.sf2", tinySoundFont("My Own Font", {kPiano}));
  QSignalSpy changed(&player(), &FluidPlayer::soundFontChanged);
  choose("My");
  ASSERT_TRUE(changed.wait(kChoiceTakesAtMostMs));
  click("Oval1");
  // The file goes away while it plays: the render, reading it again, says which one it missed.
  ASSERT_TRUE(QFile::remove(mine));

  TakeKeeper& keeper = app().takeKeeper();
  QSignalSpy saved(&keeper, &TakeKeeper::saved);
  keeper.saveTo(QFileInfo(mine).dir().filePath("take.wav"), TakeFormat::Wav);
  ASSERT_TRUE(saved.wait(kChoiceTakesAtMostMs));

  EXPECT_EQ(saved.front().at(0).value<SaveStatus>(), SaveStatus::Failed);
  ASSERT_FALSE(app().reports().empty());
  EXPECT_THAT(app().reports().back().toStdString(), HasSubstr(mine.toStdString()));
}

}  // namespace

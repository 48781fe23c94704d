// The preferences window, driven headless on the real instrument: opened with Ctrl+, beside a
// window that plays on, SoundFonts from a small fixture folder, a file that is no SoundFont, and
// choices that are there again at the next start.
#include "instrument_fixture.h"

#include "choices/preferences.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/tiny_soundfont.h"
#include "window/preferences_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// This limit only matters when a test fails: QSignalSpy::wait returns as soon as the signal
// arrives, so a generous value costs a passing test nothing.
constexpr int kCheckTakesAtMostMs = 10000;

// Each test gets a temporary folder of its own for SoundFonts and settings, so a choice one test
// remembers is not there when the next one starts.
class PreferencesWindow : public InstrumentTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // The player's own SoundFont folder and settings file, in the fixture folder; and the system's
    // data folders too, so that the SoundFonts this machine happens to have installed stay out of
    // the list the keys move through.
    environment_.set("XDG_DATA_HOME", folder_.filePath("data").toStdString());
    environment_.set("XDG_DATA_DIRS", folder_.filePath("system").toStdString());
    // The path holds for the whole process but reaches only QSettings objects created after this
    // call, so it has to come before anything opens the settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
    // The base fixture starts last, so that whatever it reads on the way up already comes from the
    // temporary folder.
    InstrumentTest::SetUp();
  }

  // Writes a file below data/soundfonts and returns its path as joined. The name may climb out
  // with "../", and missing folders are made on the way. The file is closed on return, so its
  // bytes can be read by then.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.filePath("data/soundfonts/" + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  static QComboBox& soundFonts(PreferencesDialog& dialog) { return *dialog.findChild<QComboBox*>("SoundFonts"); }

  // Opens the settings afresh at each call, so the tests compare what was stored and not what the
  // dialog shows.
  static Preferences remembered() { return loadPreferences(*openPreferences()).preferences; }

  // Picks the item whose text starts with start as a player does, with the arrow keys on the list.
  static void pickWithTheKeyboard(QComboBox& list, const QString& start) {
    list.setFocus();
    // The guard ends the loop when no item matches: findText then gives -1, which is never above
    // the current index, so Up would be pressed for ever. From index 0 to an item at index 2 it
    // takes two Downs, well within count() presses.
    for (int guard = 0; guard < list.count() && !list.currentText().startsWith(start); ++guard) {
      QTest::keyClick(&list, list.findText(start, Qt::MatchStartsWith) > list.currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
    // A failure here leaves only this helper; the calling test runs on, so its own expectations
    // may fail after it.
    ASSERT_TRUE(list.currentText().startsWith(start)) << list.currentText().toStdString();
  }

private:
  QTemporaryDir folder_;
  ScopedEnvironment environment_;
};

TEST_F(PreferencesWindow, OpensWithCtrlCommaAndTheInstrumentPlaysOnBesideIt) {
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  EXPECT_FALSE(dialog.isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Empties the record of calls made so far, so that what follows can only come from the click on
  // the pad.
  takeCalls();
  click("Oval1");
  EXPECT_THAT(takeCalls(), Contains(PlayerCall::on(60, state().MyVelocity)));
}

TEST_F(PreferencesWindow, ListsTheSoundFontsFoundByNameAndSizeWithTheDefaultFirst) {
  const QString mine = write("mine.sf2", tinySoundFont("My Own Font", {1}));
  QComboBox& list = soundFonts(openPreferencesWithTheShortcut());
  // Three entries at least: the default, the font written above and the entry for another file.
  // Fonts found elsewhere may add more, so the test looks its own up by path instead of by
  // position.
  ASSERT_GE(list.count(), 3);
  EXPECT_TRUE(list.itemText(0).startsWith(soundFontName(defaultSoundFont())));
  const int index = list.findData(mine);
  ASSERT_GE(index, 0);
  EXPECT_EQ(list.itemText(index), "My Own Font (" + QLocale().formattedDataSize(QFileInfo(mine).size()) + ")");
  EXPECT_EQ(list.itemText(list.count() - 1), "Other file…");
  EXPECT_EQ(list.currentIndex(), 0);
}

TEST_F(PreferencesWindow, RemembersAnInstalledSoundFontChosenWithTheKeyboardForTheNextStart) {
  const QString mine = write("mine.sf2", tinySoundFont("My Own Font", {1}));
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  // The spy listens before the choice is made, and wait() then runs the event loop until the check
  // reports back.
  QSignalSpy checked(&dialog, &PreferencesDialog::soundFontChecked);
  pickWithTheKeyboard(soundFonts(dialog), "My Own Font");
  ASSERT_TRUE(checked.wait(kCheckTakesAtMostMs));
  // The signal's second argument carries the reason for a refusal, as the next test reads it; an
  // empty one means the font was accepted.
  EXPECT_EQ(checked.front().at(1).toString(), QString());
  EXPECT_EQ(remembered().soundFont, mine);
}

TEST_F(PreferencesWindow, RefusesAFileThatIsNoSoundFontAndKeepsTheOneBefore) {
  const QString mine = write("mine.sf2", tinySoundFont("My Own Font", {1}));
  // Saved before the dialog opens, so that the choice to fall back on differs from the default and
  // a plain reset would not pass.
  savePreferences(*openPreferences(), {.soundFont = mine});
  // The name ends like a SoundFont's, so only the content can give the file away.
  const QString notes = write("notes.sf2", "shopping list\n");
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  QSignalSpy checked(&dialog, &PreferencesDialog::soundFontChecked);

  dialog.chooseSoundFontFile(notes);
  ASSERT_TRUE(checked.wait(kCheckTakesAtMostMs));

  EXPECT_THAT(checked.front().at(1).toString().toStdString(), HasSubstr("is not a SoundFont"));
  // The text of every label is joined, so the message may stand in whichever label the dialog uses
  // for it.
  QStringList shown;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    shown << label->text();
  }
  EXPECT_THAT(shown.join('\n').toStdString(), HasSubstr(notes.toStdString() + " is not a SoundFont"));
  EXPECT_EQ(soundFonts(dialog).currentData().toString(), mine);
  EXPECT_EQ(remembered().soundFont, mine);
}

TEST_F(PreferencesWindow, TakesAnotherFileThatIsASoundFontAndListsIt) {
  // The path leads to data/elsewhere, beside the soundfonts folder and not in it.
  const QString elsewhere = write("../elsewhere/found.sf3", tinySoundFont("Found Font", {1}));
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  QSignalSpy checked(&dialog, &PreferencesDialog::soundFontChecked);

  dialog.chooseSoundFontFile(elsewhere);
  ASSERT_TRUE(checked.wait(kCheckTakesAtMostMs));

  EXPECT_TRUE(soundFonts(dialog).currentText().startsWith("Found Font"));
  EXPECT_EQ(remembered().soundFont, elsewhere);
}

TEST_F(PreferencesWindow, RemembersTheOutputMidiAndOwnSound) {
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  QStringList lists;
  for (const QComboBox* list : dialog.findChildren<QComboBox*>()) {
    lists << list->objectName();
  }
  // Sorted because findChildren follows the widget tree, whose order is of no interest here. The
  // comparison is exact: a combo box added to the dialog fails the test until it is named here.
  lists.sort();
  ASSERT_EQ(lists, QStringList({"AudioDevice", "AudioDrivers", "KeysPlay", "MidiBackends", "SoundFonts"}));
  pickWithTheKeyboard(*dialog.findChild<QComboBox*>("AudioDrivers"), "JACK");
  pickWithTheKeyboard(*dialog.findChild<QComboBox*>("MidiBackends"), "None");
  QTest::mouseClick(dialog.findChild<QCheckBox*>(), Qt::LeftButton);

  // Compares the whole struct, so the fields not named here must still have their defaults:
  // changing three choices may not disturb the others.
  EXPECT_TRUE(remembered() ==
              (Preferences{.audioDriver = AudioDriver::Jack, .midi = MidiBackend::None, .ownSound = OwnSound::Off}));
}

TEST_F(PreferencesWindow, AppliesTheAudioDriverChosenAtOnce) {
  std::vector<std::pair<AudioDriver, QString>> applied;
  window().applyOutputsWith([&applied](AudioDriver driver, const QString& device) { applied.emplace_back(driver, device); });
  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  pickWithTheKeyboard(*dialog.findChild<QComboBox*>("AudioDrivers"), "JACK");
  ASSERT_FALSE(applied.empty());
  // The last call counts, not the first: the arrow keys may pass over other drivers on the way to
  // JACK, and each step can be applied too.
  EXPECT_EQ(applied.back().first, AudioDriver::Jack);
  EXPECT_EQ(remembered().audioDriver, AudioDriver::Jack);
}

}  // namespace

// Keeping what was played, on the real window: notes played with known gaps, Ctrl+S, and the file
// read back by FluidSynth's own MIDI file player; the notice; a save as audio while playing goes on.
#include "core/silent_player.h"
#include "instrument_fixture.h"
#include "moment.h"
#include "scoped_environment.h"
#include "scratch_home.h"
#include "sound/tiny_soundfont.h"
#include "take/take_support.h"
#include "window/preferences_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The file's clock is quarter milliseconds, FluidSynth's player hears it a rendered period late.
constexpr double kTolerance = 2.0;  // milliseconds

// The instrument started with its music folder in a scratch home.
class KeepingWhatWasPlayed : public InstrumentInScratchHome {
protected:
  void pressCtrlS() { type(Qt::Key_S, QString(QChar(19)), Qt::ControlModifier); }
  QString notice() { return app().takeKeeper().notice(); }
  QStringList saved() const {
    return QDir(home.filePath("Music/ZUMORI")).entryList({"*.mid", "*.wav", "*.flac"}, QDir::Files);
  }
};

TEST_F(KeepingWhatWasPlayed, CtrlSSavesTheNotesWithTheirGapsAndTheInstrument) {
  chooseInstrument(40);  // Violin, program 41
  takeCalls();
  std::vector<Moment> pressed;
  for (const auto& [key, text, rest] : {std::tuple{Qt::Key_X, "x", 150ms}, std::tuple{Qt::Key_C, "c", 320ms},
                                        std::tuple{Qt::Key_V, "v", 0ms}}) {
    pressed.push_back(Moment::during([&] { type(key, QString::fromLatin1(text)); }));
    QTest::qWait(int(std::chrono::milliseconds(rest).count()));
  }
  std::vector<PlayerCall> notes;
  for (const PlayerCall& call : takeCalls()) {
    if (call.kind == PlayerCall::Kind::Note && call.second > 0) {
      notes.push_back(call);
    }
  }
  ASSERT_EQ(notes.size(), 3u);

  pressCtrlS();
  ASSERT_EQ(saved().size(), 1u);
  const QString path = home.filePath("Music/ZUMORI/" + saved().front());
  EXPECT_THAT(saved().front().toStdString(), ::testing::MatchesRegex("ZUMORI [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}\\.mid"));
  EXPECT_THAT(notice().toStdString(), HasSubstr(path.toStdString()));

  const std::vector<HeardEvent> heard = playThroughFluidSynth(path).events;
  std::vector<HeardEvent> ons;
  for (const HeardEvent& event : heard) {
    if (event.type == kMidiNoteOn) {
      ons.push_back(event);
    }
  }
  ASSERT_EQ(ons.size(), 3u) << ::testing::PrintToString(heard);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front().type, kMidiProgramChange);
  EXPECT_EQ(heard.front().first, 40) << "Violin, before the first note";
  for (std::size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].first, notes[i].first);
    EXPECT_EQ(ons[i].second, std::min<std::int64_t>(notes[i].second, 127));
    EXPECT_GE(ons[i].milliseconds, Moment::shortestGap(pressed[0], pressed[i]) - kTolerance) << "note " << i;
    EXPECT_LE(ons[i].milliseconds, Moment::longestGap(pressed[0], pressed[i]) + kTolerance) << "note " << i;
  }
  // Keyboard notes ring on: each stops at the save, so nothing hangs.
  EXPECT_EQ(std::ranges::count(heard, kMidiNoteOff, &HeardEvent::type), 3);

  // The notice takes nothing from the instrument: the next key plays at once.
  type(Qt::Key_B, QStringLiteral("b"));
  EXPECT_THAT(takeCalls(), ::testing::Contains(::testing::Field(&PlayerCall::kind, PlayerCall::Kind::Note)));
  EXPECT_TRUE(window().isActiveWindow());
}

TEST_F(KeepingWhatWasPlayed, NothingPlayedNothingSaved) {
  pressCtrlS();
  EXPECT_THAT(notice().toStdString(), HasSubstr("nothing to save"));
  EXPECT_THAT(saved(), IsEmpty());
  typeText("x");
  pressCtrlS();
  ASSERT_EQ(saved().size(), 1u);
  pressCtrlS();
  EXPECT_THAT(notice().toStdString(), HasSubstr("nothing to save")) << "a save starts a new take";
  EXPECT_EQ(saved().size(), 1u);
}

TEST_F(KeepingWhatWasPlayed, CtrlShiftSOffersTheSameNameInEachForm) {
  typeText("x");
  QString suggested;
  QStringList offered;
  QTimer::singleShot(100, &app(), [&] {
    for (int tries = 0; tries < 50 && !qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); ++tries) {
      QTest::qWait(100);
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      suggested = dialog->selectedFiles().value(0);
      offered = dialog->nameFilters();
      dialog->reject();
    }
  });
  type(Qt::Key_S, QString(QChar(19)), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_THAT(QFileInfo(suggested).fileName().toStdString(), ::testing::StartsWith("ZUMORI "));
  EXPECT_EQ(QFileInfo(suggested).absolutePath(), home.filePath("Music/ZUMORI"));
  EXPECT_EQ(offered, QStringList({"Standard MIDI file (*.mid)", "WAV audio (*.wav)", "FLAC audio (*.flac)"}));
  EXPECT_THAT(saved(), IsEmpty()) << "cancelled: nothing written";
}

TEST_F(KeepingWhatWasPlayed, AudioRendersOnAWorkerWhilePlayingGoesOn) {
  typeText("xcv");
  type(Qt::Key_Space, QStringLiteral(" "));
  TakeKeeper& keeper = app().takeKeeper();
  QSignalSpy done(&keeper, &TakeKeeper::saved);
  const QString path = home.filePath("take.flac");
  keeper.saveTo(path, TakeFormat::Flac);
  EXPECT_TRUE(keeper.rendering());
  takeCalls();
  typeText("b");
  EXPECT_FALSE(takeCalls().empty()) << "a key played while the take renders";
  ASSERT_TRUE(done.wait(30'000));
  EXPECT_EQ(done.front().at(0).value<SaveStatus>(), SaveStatus::Saved);
  EXPECT_GT(QFileInfo(path).size(), 1000);
  EXPECT_THAT(notice().toStdString(), HasSubstr("take.flac"));
  // The note played during the render belongs to the next take.
  EXPECT_TRUE(app().takeKeeper().take().hasNotes());
}

// With ZUMORI's own sound off, a take saved as audio is rendered with the SoundFont the player
// chose, not the system's: one with every instrument renders the notes, one with none of those
// played renders silence.
struct ChosenSoundFont {
  const char* name;
  std::vector<int> programs;  // General MIDI's, 1..128
  bool heard;
};

void PrintTo(const ChosenSoundFont& row, std::ostream* out) { *out << row.name; }

std::vector<int> everyProgram() {
  std::vector<int> programs(128);
  std::iota(programs.begin(), programs.end(), 1);
  return programs;
}

class RenderingWithoutOwnSound : public LiveInstrument, public ::testing::WithParamInterface<ChosenSoundFont> {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    environment.set("HOME", home.path().toStdString());
    environment.set("XDG_CONFIG_HOME", home.filePath("config").toStdString());
    environment.set("XDG_DATA_HOME", home.filePath("data").toStdString());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("config"));
    QFile font(home.filePath("chosen.sf2"));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write(tinySoundFont("Chosen", GetParam().programs));
    font.close();
    start([] { return std::make_unique<SilentPlayer>(); }, MidiBackend::None, font.fileName());
  }

  // Whether a take of three notes, saved as WAV, is heard.
  bool takeHeard() {
    typeText("xcv");
    TakeKeeper& keeper = app().takeKeeper();
    QSignalSpy done(&keeper, &TakeKeeper::saved);
    const QString path = home.filePath(QStringLiteral("take%1.wav").arg(takes_++));
    keeper.saveTo(path, TakeFormat::Wav);
    EXPECT_TRUE(done.wait(30'000));
    EXPECT_EQ(done.value(0).value(0).value<SaveStatus>(), SaveStatus::Saved);
    const Audio audio = readAudio(path);
    EXPECT_GT(audio.rate, 0);
    // Far above a render's dither, far below the quietest note played.
    constexpr float kHeard = 0.01f;
    return audio.peak(0, audio.seconds()) > kHeard;
  }

  QTemporaryDir home;
  ScopedEnvironment environment;

private:
  int takes_ = 0;
};

TEST_P(RenderingWithoutOwnSound, UsesTheChosenSoundFont) { EXPECT_EQ(takeHeard(), GetParam().heard); }

// Chosen in the preferences while ZUMORI plays: the next take renders with it, not with the start's.
TEST_P(RenderingWithoutOwnSound, UsesASoundFontChosenSinceForTheNextTake) {
  const QDir folder(home.filePath("data/soundfonts"));
  ASSERT_TRUE(folder.mkpath("."));
  QFile other(folder.filePath("other.sf2"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(tinySoundFont("Other", GetParam().heard ? std::vector<int>{128} : everyProgram()));
  other.close();
  ASSERT_EQ(takeHeard(), GetParam().heard);

  PreferencesDialog& dialog = openPreferencesWithTheShortcut();
  ASSERT_FALSE(HasFailure()) << "the preferences did not show";
  QSignalSpy checked(&dialog, &PreferencesDialog::soundFontChecked);
  auto* list = dialog.findChild<QComboBox*>("SoundFonts");
  ASSERT_NE(list, nullptr);
  list->setFocus();
  QTest::keyClicks(list, "Other");
  ASSERT_TRUE(checked.wait(30'000));
  ASSERT_EQ(checked.front().at(1).toString(), QString()) << "no problem with it";
  dialog.close();

  EXPECT_EQ(takeHeard(), !GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(, RenderingWithoutOwnSound,
                         ::testing::Values(ChosenSoundFont{"EveryInstrument", everyProgram(), true},
                                           ChosenSoundFont{"OnlyAGunshot", {128}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

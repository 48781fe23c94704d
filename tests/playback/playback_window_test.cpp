// Playing back on the real window: the take saved by Ctrl+S and opened again, a format-1 file with
// a tempo change, a program change and drums, playing along on the live synthesiser, and files
// that cannot play. The ears are a recording listener of the file's messages and the pads' colours.
#include "instrument_fixture.h"
#include "midi_bytes_for_tests.h"
#include "moment.h"
#include "playback/midi_reader.h"
#include "play/pads.h"
#include "scratch_home.h"
#include "sound/fluid_player.h"
#include "sound/tiny_soundfont.h"

#include <fluidsynth.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the file player's clock ticks every few milliseconds, and the machine may be busy.
constexpr std::chrono::milliseconds kPlayedWithin{100};
constexpr int kLongWaitMs = 20'000;

// What the file played, as the window heard it, with the pads lit just after each note-on.
class HeardRecorder : public SongListener {
public:
  explicit HeardRecorder(std::function<std::vector<std::string>()> litPads) : litPads_(std::move(litPads)) {}
  void heard(const HeardMessage& message) override {
    messages.push_back(message);
    if (kindOf(message.status) == kStatusNoteOn && message.second > 0) {
      // The pads are painted right after the listeners hear the message.
      QTimer::singleShot(0, [this, at = messages.size() - 1] { litAt[at] = litPads_(); });
    }
  }
  std::vector<HeardMessage> notesOn() const {
    std::vector<HeardMessage> ons;
    for (const HeardMessage& message : messages) {
      if (kindOf(message.status) == kStatusNoteOn && message.second > 0) {
        ons.push_back(message);
      }
    }
    return ons;
  }

  std::vector<HeardMessage> messages;
  std::map<std::size_t, std::vector<std::string>> litAt;

private:
  std::function<std::vector<std::string>()> litPads_;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const Bytes& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

class PlayingBack : public InstrumentInScratchHome {
protected:
  void SetUp() override {
    InstrumentInScratchHome::SetUp();
    app().playback().addListener(recorder);
  }

  // A file dropped on the window, as from a file manager.
  void drop(const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre = window().rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window(), &dropped);
  }
  // A file opened is read off the window's thread, and plays once it has been.
  bool waitForPlay() {
    return QTest::qWaitFor([this] { return app().playback().state() == SongState::Playing; }, kLongWaitMs);
  }
  bool waitForStop() {
    return QTest::qWaitFor([this] { return app().playback().state() == SongState::Stopped; }, kLongWaitMs);
  }
  QString notice() { return app().takeKeeper().notice(); }

  HeardRecorder recorder{[this] { return litPads(); }};
};

TEST_F(PlayingBack, TheTakeSavedAndOpenedAgainPlaysTheSameNotesAtTheSameTimesOnTheSamePads) {
  std::vector<Moment> clicked;
  for (const auto& [pad, rest] : {std::pair{"Oval1", 180ms}, std::pair{"Oval2", 300ms}, std::pair{"Oval5", 120ms}}) {
    clicked.push_back(Moment::during([&, pad = pad] { click(pad); }));
    QTest::qWait(int(std::chrono::milliseconds(rest).count()));
  }
  type(Qt::Key_S, QString(QChar(19)), Qt::ControlModifier);
  const QStringList saved = QDir(home.filePath("Music/ZUMORI")).entryList({"*.mid"}, QDir::Files);
  ASSERT_EQ(saved.size(), 1);
  const QString path = home.filePath("Music/ZUMORI/" + saved.front());

  // The file holds the clicks' gaps to the millisecond: each time is rounded to its tick of about
  // half a millisecond.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const ReadSong read =
      readMidiFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
  ASSERT_TRUE(std::holds_alternative<Song>(read));
  std::vector<SongEvent> written;
  for (const SongEvent& event : std::get<Song>(read).events) {
    if (kindOf(event.status) == kStatusNoteOn && event.second > 0) {
      written.push_back(event);
    }
  }
  ASSERT_EQ(written.size(), 3u);
  std::vector<double> writtenGaps{0.0};
  for (std::size_t i = 1; i < 3; ++i) {
    const double gap = std::chrono::duration<double, std::milli>(written[i].time - written[0].time).count();
    writtenGaps.push_back(gap);
    EXPECT_GE(gap, Moment::shortestGap(clicked[0], clicked[i]) - 1.0) << "note " << i;
    EXPECT_LE(gap, Moment::longestGap(clicked[0], clicked[i]) + 1.0) << "note " << i;
  }

  drop(path);
  ASSERT_TRUE(waitForPlay());
  ASSERT_TRUE(waitForStop());
  const std::vector<HeardMessage> ons = recorder.notesOn();
  ASSERT_EQ(ons.size(), 3u);
  EXPECT_EQ(ons[0].first, 60);
  EXPECT_EQ(ons[1].first, 62);
  EXPECT_EQ(ons[2].first, 67);
  // Played back with the file's gaps.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_NEAR(millisecondsBetween(ons[0].at, ons[i].at), writtenGaps[i], double(kPlayedWithin.count()))
        << "note " << i;
  }
  // Each note lit its own pad while it sounded (the last click had left Oval5 lit, as its rule
  // is), and every pad went back at the end.
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.litAt.size() == 3; }, kLongWaitMs));
  std::vector<std::vector<std::string>> lit;
  for (const auto& [at, pads] : recorder.litAt) {
    lit.push_back(pads);
  }
  EXPECT_THAT(lit, ElementsAre(ElementsAre("Oval1", "Oval5"), ElementsAre("Oval2", "Oval5"), ElementsAre("Oval5")));
  EXPECT_THAT(litPads(), IsEmpty());
}

// Two tracks: the tempo map (120, then 60 beats a minute) in the first; in the second a program
// change, a chord, a note below the pads, and drums on channel 10 whose keys have pads (a crash
// cymbal on C♯3, a cowbell on G♯3).
Bytes formatOneFixture() {
  return midiFile(1, 480,
                  {TrackText{}.tempo(0, 500'000).tempo(480, 1'000'000).end(),
                   TrackText{}
                       .at(0, {0xC1, 40})
                       .at(0, {0x91, 60, 100}).at(0, {0x91, 64, 100}).at(0, {0x91, 67, 100})
                       .at(0, {0x99, 49, 110})
                       .at(240, {0x89, 49, 0})
                       .at(240, {0x81, 60, 0}).at(0, {0x81, 64, 0}).at(0, {0x81, 67, 0})
                       .at(0, {0x91, 30, 90}).at(0, {0x99, 56, 100})
                       .at(480, {0x81, 30, 0}).at(0, {0x89, 56, 0})
                       .end()});
}

TEST_F(PlayingBack, AFormatOneFileReachesTheListenerInFullAndLightsOnlyItsMelodicNotesOnThePads) {
  QTemporaryDir files;
  const QString path = writeFile(files, "fixture.mid", formatOneFixture());
  drop(path);
  ASSERT_TRUE(waitForPlay());
  EXPECT_EQ(app().playback().title(), "fixture.mid");
  ASSERT_TRUE(waitForStop());

  struct Expected {
    int ms;
    std::uint8_t status, first, second;
  };
  // 480 ticks at 120 a minute is half a second; after the change, 480 ticks take a second.
  const std::vector<Expected> expected{
      {0, 0xC1, 40, 0},      {0, 0x91, 60, 100},   {0, 0x91, 64, 100},  {0, 0x91, 67, 100},
      {0, 0x99, 49, 110},    {250, 0x89, 49, 0},   {500, 0x81, 60, 0},  {500, 0x81, 64, 0},
      {500, 0x81, 67, 0},    {500, 0x91, 30, 90},  {500, 0x99, 56, 100}, {1500, 0x81, 30, 0},
      {1500, 0x89, 56, 0},
      // At the end, all notes off on each channel the file played, for MIDI out's listeners.
      {1500, 0xB1, 123, 0}, {1500, 0xB9, 123, 0}};
  ASSERT_EQ(recorder.messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const HeardMessage& heard = recorder.messages[i];
    EXPECT_EQ(heard.status, expected[i].status) << "message " << i;
    EXPECT_EQ(heard.first, expected[i].first) << "message " << i;
    EXPECT_EQ(heard.second, expected[i].second) << "message " << i;
    EXPECT_NEAR(millisecondsBetween(recorder.messages[0].at, heard.at), expected[i].ms, double(kPlayedWithin.count()))
        << "message " << i;
  }
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.litAt.size() == 6; }, kLongWaitMs));
  // The chord lights its three pads; the drums and the note below the pads light none.
  std::set<std::string> everLit;
  for (const auto& [at, pads] : recorder.litAt) {
    everLit.insert(pads.begin(), pads.end());
  }
  const std::set<std::string> chord{std::string(padOfNote(60)->name), std::string(padOfNote(64)->name),
                                    std::string(padOfNote(67)->name)};
  EXPECT_EQ(everLit, chord);
  EXPECT_THAT(litPads(), IsEmpty());
  // None of it reached the take.
  EXPECT_FALSE(app().takeKeeper().take().hasNotes());
}

TEST_F(PlayingBack, CtrlReturnPlaysTheTakeWithoutClearingItPausesResumesAndCtrlPeriodStops) {
  // The player's rhythm, which the take keeps and plays back: not waits for ZUMORI.
  click("Oval1");
  QTest::qWait(400);
  click("Oval2");
  QTest::qWait(600);
  click("Oval3");
  QTest::qWait(50);
  const std::size_t kept = app().takeKeeper().take().size();
  type(Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
  EXPECT_EQ(app().playback().title(), "take");
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.notesOn().size() == 1; }, kLongWaitMs));
  EXPECT_EQ(app().playback().state(), SongState::Playing);

  type(Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
  EXPECT_EQ(app().playback().state(), SongState::Paused);
  // Paused, the pads it lit go back.
  EXPECT_TRUE(QTest::qWaitFor([this] { const auto lit = litPads();
    return std::find(lit.begin(), lit.end(), "Oval1") == lit.end();
  }, kLongWaitMs));
  EXPECT_THAT(litPads(), ::testing::Not(::testing::Contains("Oval1")));
  type(Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
  EXPECT_EQ(app().playback().state(), SongState::Playing);
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.notesOn().size() == 2; }, kLongWaitMs));

  type(Qt::Key_Period, QStringLiteral("."), Qt::ControlModifier);
  EXPECT_EQ(app().playback().state(), SongState::Stopped);
  EXPECT_EQ(app().playback().padsLit(), 0);
  EXPECT_EQ(app().takeKeeper().take().size(), kept);
  EXPECT_TRUE(app().takeKeeper().take().hasNotes());
}

TEST_F(PlayingBack, TheStripShowsWhatPlaysUnderTheControlsAndItsSpeedAndLoopFollowTheKeys) {
  const QSize before = window().size();
  const QPoint padAt = content().findChild<QWidget*>("Oval1")->mapTo(&window(), QPoint(0, 0));
  auto* strip = window().findChild<QWidget*>("PlaybackStrip");
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(strip->isVisible());

  QTemporaryDir files;
  const Bytes tenSeconds = midiFile(0, 480, {TrackText{}.at(0, {0x90, 60, 100}).at(9600, {0x80, 60, 0}).end()});
  drop(writeFile(files, "long.mid", tenSeconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, kLongWaitMs));
  // The window grew at the bottom by the strip; no control moved, none is covered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window().height() > before.height(); }, kLongWaitMs));
  EXPECT_EQ(window().width(), before.width());
  EXPECT_EQ(content().findChild<QWidget*>("Oval1")->mapTo(&window(), QPoint(0, 0)), padAt);
  EXPECT_GE(strip->mapTo(&window(), QPoint(0, 0)).y(), content().mapTo(&window(), QPoint(0, content().height())).y());
  EXPECT_EQ(strip->findChild<QLabel*>("PlaybackTitle")->text(), "long.mid");
  EXPECT_THAT(strip->findChild<QLabel*>("PlaybackTime")->text().toStdString(), HasSubstr("/ 0:10"));
  for (QWidget* part : strip->findChildren<QWidget*>()) {
    EXPECT_EQ(part->focusPolicy(), Qt::NoFocus) << part->objectName().toStdString();
  }
  auto* speed = strip->findChild<QSlider*>("PlaybackSpeed");
  EXPECT_EQ(speed->accessibleName(), "Playback speed");

  type(Qt::Key_Minus, QStringLiteral("-"), Qt::ControlModifier);
  type(Qt::Key_Minus, QStringLiteral("-"), Qt::ControlModifier);
  EXPECT_EQ(speed->value(), 80);
  EXPECT_DOUBLE_EQ(app().playback().speed(), 0.8);
  for (int i = 0; i < 10; ++i) {
    type(Qt::Key_Equal, QStringLiteral("="), Qt::ControlModifier);
  }
  EXPECT_EQ(speed->value(), 150);
  type(Qt::Key_L, QString(QChar(12)), Qt::ControlModifier);
  EXPECT_TRUE(strip->findChild<QToolButton*>("PlaybackLoop")->isChecked());
  EXPECT_EQ(app().playback().repeat(), Repeat::Forever);

  type(Qt::Key_Period, QStringLiteral("."), Qt::ControlModifier);
  EXPECT_FALSE(strip->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window().size() == before; }, kLongWaitMs));

  // The speed is remembered for the next start.
  close();
  InstrumentTest::SetUp();
  EXPECT_DOUBLE_EQ(app().playback().speed(), 1.5);
}

TEST_F(PlayingBack, CtrlOOpensADialogInTheTakeFolderAndTheFileChosenPlaysWhileTheInstrumentPlaysOn) {
  const QString folder = home.filePath("Music/ZUMORI");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/fixture.mid";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const Bytes bytes = formatOneFixture();
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  file.close();

  type(Qt::Key_O, QString(QChar(15)), Qt::ControlModifier);
  auto* dialog = window().findChild<QFileDialog*>("OpenMidiFileDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
  EXPECT_THAT(dialog->nameFilters().join(" ").toStdString(), HasSubstr("*.mid"));
  // The dialog does not hold the instrument: a click still plays.
  takeCalls();
  click("Oval1");
  EXPECT_THAT(takeCalls(), ::testing::Contains(PlayerCall::on(60, 64)));

  // The file's name typed into the dialog, and Return, as a player does.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText("fixture.mid");
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitForPlay());
  EXPECT_EQ(app().playback().title(), "fixture.mid");
}

// Files are read off the window's thread: of files opened faster than they are read, only the last
// plays, and nothing of the others reaches the synthesiser or the pads.
TEST_F(PlayingBack, OfFilesOpenedOneRightAfterTheOtherOnlyTheLastPlays) {
  QTemporaryDir files;
  const auto oneNote = [&files](const QString& name, std::uint8_t note) {
    return writeFile(files, name, midiFile(0, 480, {TrackText{}.at(0, {0x90, note, 100}).at(240, {0x80, note, 0}).end()}));
  };
  const QString first = oneNote("first.mid", 60);
  const QString second = oneNote("second.mid", 62);
  const QString last = oneNote("last.mid", 64);
  app().playback().open(first);
  app().playback().open(second);
  app().playback().open(last);
  ASSERT_TRUE(waitForPlay());
  EXPECT_EQ(app().playback().title(), "last.mid");
  ASSERT_TRUE(waitForStop());
  const std::vector<HeardMessage> ons = recorder.notesOn();
  ASSERT_EQ(ons.size(), 1U);
  EXPECT_EQ(ons[0].first, 64);
}

struct BadFile {
  const char* name;
  std::function<QString(const QTemporaryDir&)> make;
  const char* says;
};
void PrintTo(const BadFile& row, std::ostream* out) { *out << row.name; }

class PlayingABadFile : public PlayingBack, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PlayingABadFile, SaysWhyInTheNoticeAndKeepsTheTakeAndWhatPlays) {
  click("Oval1");
  const std::size_t kept = app().takeKeeper().take().size();
  QTemporaryDir files;
  const QString path = GetParam().make(files);
  drop(path);
  ASSERT_TRUE(QTest::qWaitFor([this] { return notice().contains("ZUMORI cannot play"); }, kLongWaitMs)) << notice().toStdString();
  EXPECT_THAT(notice().toStdString(), HasSubstr(GetParam().says));
  EXPECT_EQ(notice().count('\n'), 0);
  EXPECT_EQ(app().playback().state(), SongState::Stopped);
  EXPECT_EQ(app().takeKeeper().take().size(), kept);
  EXPECT_THAT(recorder.messages, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayingABadFile,
    ::testing::Values(
        BadFile{"NotMidi", [](const QTemporaryDir& d) { return writeFile(d, "a.mid", {'h', 'e', 'l', 'l', 'o'}); },
                "not a MIDI file"},
        BadFile{"Empty", [](const QTemporaryDir& d) { return writeFile(d, "a.mid", {}); }, "empty"},
        BadFile{"Truncated",
                [](const QTemporaryDir& d) {
                  Bytes bytes = formatOneFixture();
                  bytes.resize(bytes.size() - 5);
                  return writeFile(d, "a.mid", bytes);
                },
                "runs past the end"},
        BadFile{"Folder",
                [](const QTemporaryDir& d) {
                  QDir(d.path()).mkdir("folder.mid");
                  return d.filePath("folder.mid");
                },
                "folder"},
        BadFile{"Gone", [](const QTemporaryDir& d) { return d.filePath("gone.mid"); }, "not there"},
        BadFile{"TempoOfZero",
                [](const QTemporaryDir& d) {
                  return writeFile(d, "a.kar", midiFile(0, 96, {TrackText{}.tempo(0, 0).at(0, {0x90, 60, 1}).end()}));
                },
                "tempo of zero"}),
    [](const auto& info) { return std::string(info.param.name); });

// The live synthesiser, with the file on channels of its own beside the player's.
class PlayingAlong : public LiveInstrument {
protected:
  void SetUp() override {
    ASSERT_TRUE(files.isValid());
    font = files.filePath("tiny.sf2");
    QFile out(font);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(tinySoundFont("tiny", {1, 25, 41}));
    out.close();
    start([path = font] { return std::make_unique<FluidPlayer>(AudioOutput::None, path); }, MidiBackend::None, font);
    ASSERT_TRUE(fluid().waitUntilReady(10s));
  }
  FluidPlayer& fluid() { return dynamic_cast<FluidPlayer&>(app().notePlayer()); }
  fluid_synth_t* synth() { return fluid().engine()->synth.handle(); }
  int programOn(int channel) {
    int font = 0, bank = 0, preset = -1;
    fluid_synth_get_program(synth(), channel, &font, &bank, &preset);
    return preset;
  }
  bool sounding(int channel, int note) {
    std::array<fluid_voice_t*, 64> voices{};
    fluid_synth_get_voicelist(synth(), voices.data(), int(voices.size()), -1);
    return std::ranges::any_of(voices, [&](fluid_voice_t* voice) {
      return voice != nullptr && fluid_voice_get_channel(voice) == channel && fluid_voice_get_key(voice) == note &&
             fluid_voice_is_on(voice);
    });
  }

  QTemporaryDir files;
  QString font;
};

TEST_F(PlayingAlong, AClickSoundsWithThePopupsInstrumentAndLeavesTheFilesInstrumentAndNoteAlone) {
  chooseInstrument(24);  // Nylon guitar, program 25
  // The file's violin (program 41) on its channel 1 holds a note for four seconds.
  const QString path = writeFile(files, "violin.mid",
                                 midiFile(0, 480, {TrackText{}.at(0, {0xC0, 40}).at(0, {0x90, 72, 100})
                                                       .at(3840, {0x80, 72, 0}).end()}));
  app().playback().open(path);
  // The file's channel 1 (0 here) moves to the first channel the file leaves free.
  const int fileChannel = 1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(fileChannel, 72); }, kLongWaitMs));
  EXPECT_EQ(programOn(fileChannel), 40);

  click("Oval1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(0, 60); }, kLongWaitMs));
  EXPECT_EQ(programOn(0), 24);
  EXPECT_EQ(programOn(fileChannel), 40);
  EXPECT_TRUE(sounding(fileChannel, 72));
  // The take kept the click, not the file.
  const TakeRecording take = app().takeKeeper().take().recording();
  std::vector<int> notes;
  for (const TakeEvent& event : take.events) {
    if (event.kind == TakeEventKind::NoteOn) {
      notes.push_back(event.value);
    }
  }
  EXPECT_THAT(notes, ElementsAre(60));

  // Stopping silences the file at once, and only the file: its voice ends within one render.
  app().playback().stop();
  std::vector<float> left(1024), right(1024);
  fluid().render(left, right);
  EXPECT_FALSE(sounding(fileChannel, 72));
  EXPECT_TRUE(sounding(0, 60));
}

// A note the file holds across a pause sounds again, and lights its pad again, as the file resumes;
// its own note-off still ends it.
TEST_F(PlayingAlong, ANoteHeldAcrossAPauseSoundsAgainOnResumeUntilItsNoteOff) {
  // The file's channel 1 (0 here) holds C5 for two seconds.
  const QString path = writeFile(files, "held.mid",
                                 midiFile(0, 480, {TrackText{}.at(0, {0xC0, 40}).at(0, {0x90, 72, 100})
                                                       .at(1920, {0x80, 72, 0}).end()}));
  app().playback().open(path);
  const int fileChannel = 1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return sounding(fileChannel, 72); }, kLongWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app().playback().padsLit() == 1; }, kLongWaitMs));

  app().playback().pauseOrResume();
  ASSERT_EQ(app().playback().state(), SongState::Paused);
  // A voice the synthesiser was told to silence ends at its next render.
  const auto silenced = [&] {
    std::vector<float> left(256), right(256);
    fluid().render(left, right);
    return !sounding(fileChannel, 72);
  };
  ASSERT_TRUE(QTest::qWaitFor(silenced, kLongWaitMs)) << "the pause did not silence it";
  EXPECT_EQ(app().playback().padsLit(), 0);

  app().playback().pauseOrResume();
  ASSERT_EQ(app().playback().state(), SongState::Playing);
  EXPECT_TRUE(sounding(fileChannel, 72)) << "the held note stays silent after the resume";
  EXPECT_EQ(app().playback().padsLit(), 1);
  // Its note-off, two seconds into the file, still comes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sounding(fileChannel, 72); }, kLongWaitMs)) << "the note hangs on";
  EXPECT_TRUE(QTest::qWaitFor([&] { return app().playback().padsLit() == 0; }, kLongWaitMs));
}

}  // namespace

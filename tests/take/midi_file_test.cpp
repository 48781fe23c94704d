// A take saved as a Standard MIDI file, read back by FluidSynth's own MIDI file player: the same
// notes, the same instrument, at the same times.
#include "scoped_environment.h"
#include "take/midi_file.h"
#include "take/take.h"
#include "take/take_path.h"
#include "take/take_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr std::int64_t kMillisecond = 1'000;
// A tick of the file lasts about 0.52 ms (500 ms / 960) and the player that reads it back moves in
// whole milliseconds, so a time can't be expected to match to the microsecond.
constexpr double kTolerance = 1.0;  // milliseconds

// What the file must sound like: an event and its time from the take's first note.
struct Expected {
  std::int64_t at;  // microseconds
  int type;
  int first;  // key, or program 0..127
  int second;
};
// Takes the instrument as the take does, counted from 1, and stores the number the file carries,
// counted from 0: Violin is 41 here and 40 in the event.
Expected program(std::int64_t at, int generalMidi) { return {at, kMidiProgramChange, generalMidi - 1, 0}; }
Expected on(std::int64_t at, int note, int velocity) { return {at, kMidiNoteOn, note, velocity}; }
// The 64 fills the field for completeness; the comparison in TakeSaved leaves out a note-off's
// velocity.
Expected off(std::int64_t at, int note) { return {at, kMidiNoteOff, note, 64}; }

struct TakeCase {
  // Becomes part of the test's name, so it must be unique in the table and hold letters, digits or
  // underscores only.
  const char* name;
  std::vector<TakeAction> played;
  // Hand-clock time at which the recording is taken. A note still held then ends there.
  std::int64_t savedAt;
  std::vector<Expected> heard;  // empty: nothing to save
};

std::ostream& operator<<(std::ostream& out, const TakeCase& take) { return out << take.name; }

using A = TakeAction;
// Played times are on the hand clock, heard times count from the first note: a note-on at 3 s is
// heard at 0. Several rows pin down what is left out: a note-off for a key that isn't sounding, an
// instrument set twice, and a change with no note-on after it. An instrument chosen before the
// first note moves to 0, velocity 154 is heard as 127, and a key struck again while it sounds gets
// a note-off first. In AfterASave the instrument outlives the save but the held note 64 does not.
const TakeCase kTakes[] = {
    {"SingleNote",
     {A::on(3 * kSecond, 60, 100), A::off(3 * kSecond + 480 * kMillisecond, 60)},
     5 * kSecond,
     {program(0, 1), on(0, 60, 100), off(480 * kMillisecond, 60)}},
    {"ChordFromOverlappingKeys",
     {A::on(kSecond, 60, 90), A::on(kSecond + 123'456, 64, 154), A::on(kSecond + 250'001, 67, 1),
      A::off(kSecond + 700'000, 60), A::off(kSecond + 812'345, 64), A::off(kSecond + 1'400'999, 67)},
     4 * kSecond,
     {program(0, 1), on(0, 60, 90), on(123'456, 64, 127), on(250'001, 67, 1), off(700'000, 60), off(812'345, 64),
      off(1'400'999, 67)}},
    {"InstrumentChangeMidTake",
     {A::program(kSecond / 2, 25), A::on(kSecond, 60, 100), A::off(kSecond + 300'000, 60),
      A::program(2 * kSecond, 41), A::program(2 * kSecond + 10, 41), A::on(2 * kSecond + 10, 62, 80),
      A::off(2 * kSecond + 500'000, 62), A::program(3 * kSecond, 74)},
     4 * kSecond,
     {program(0, 25), on(0, 60, 100), off(300'000, 60), program(kSecond, 41), on(kSecond + 10, 62, 80),
      off(kSecond + 500'000, 62)}},
    {"InstrumentChangeWhileANoteRings",
     {A::on(kSecond, 60, 100), A::program(kSecond + 200'000, 41), A::off(kSecond + 500'000, 60),
      A::on(2 * kSecond, 62, 100), A::program(2 * kSecond + 100'000, 42), A::off(2 * kSecond + 300'000, 62)},
     3 * kSecond,
     {program(0, 1), on(0, 60, 100), program(200'000, 41), off(500'000, 60), on(kSecond, 62, 100),
      off(kSecond + 300'000, 62)}},
    {"RandomHitTriads",
     {A::off(kSecond, 61), A::on(kSecond, 61, 100), A::off(kSecond, 66), A::on(kSecond, 66, 100), A::off(kSecond, 70),
      A::on(kSecond, 70, 100), A::off(kSecond + 600'000, 63), A::on(kSecond + 600'000, 63, 110),
      A::off(kSecond + 600'000, 66), A::on(kSecond + 600'000, 66, 110), A::off(kSecond + 600'000, 70),
      A::on(kSecond + 600'000, 70, 110)},
     2 * kSecond,
     {program(0, 1), on(0, 61, 100), on(0, 66, 100), on(0, 70, 100), on(600'000, 63, 110), off(600'000, 66),
      on(600'000, 66, 110), off(600'000, 70), on(600'000, 70, 110), off(kSecond, 61), off(kSecond, 63),
      off(kSecond, 66), off(kSecond, 70)}},
    {"LongSilence",
     {A::on(kSecond, 60, 100), A::off(kSecond + 200'000, 60), A::on(kSecond + 300 * kSecond, 62, 100),
      A::off(kSecond + 300 * kSecond + 250'000, 62)},
     302 * kSecond,
     {program(0, 1), on(0, 60, 100), off(200'000, 60), on(300 * kSecond, 62, 100), off(300 * kSecond + 250'000, 62)}},
    {"NoteHeldAtSave",
     {A::on(kSecond, 60, 100), A::on(kSecond + 500'000, 64, 100), A::off(2 * kSecond, 60)},
     3 * kSecond + 333'333,
     {program(0, 1), on(0, 60, 100), on(500'000, 64, 100), off(kSecond, 60), off(2 * kSecond + 333'333, 64)}},
    {"AfterASave",
     {A::program(kSecond, 33), A::on(2 * kSecond, 64, 100), A::on(2 * kSecond + 100, 60, 100), A::off(3 * kSecond, 60),
      A::save(4 * kSecond), A::off(5 * kSecond, 64), A::on(6 * kSecond, 67, 70), A::off(6 * kSecond + 100'000, 67)},
     7 * kSecond,
     {program(0, 33), on(0, 67, 70), off(100'000, 67)}},
    {"Empty", {A::program(kSecond, 41), A::off(2 * kSecond, 60)}, 3 * kSecond, {}},
};

class TakeSaved : public ::testing::TestWithParam<TakeCase> {
protected:
  // A fatal failure here keeps the test body from running, so no test writes to a folder that was
  // not made.
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QTemporaryDir folder;
};

TEST_P(TakeSaved, SoundsTheSameNotesAtTheSameTimesThroughAnotherPlayer) {
  const TakeCase& row = GetParam();
  Take take(HandClock::read);
  // Leaves the clock at savedAt, and recording() has to be called while it stands there: in
  // NoteHeldAtSave the held note 64 gets its end, 2,333,333 µs from the first note, from that
  // time.
  playInto(take, row.played, row.savedAt);
  const QString path = folder.filePath("take.mid");
  const SaveOutcome outcome = writeMidiFile(path, take.recording());
  if (row.heard.empty()) {
    EXPECT_EQ(outcome.status, SaveStatus::NothingToSave);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // fail the test.
    EXPECT_THAT(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), IsEmpty());
    return;
  }
  ASSERT_EQ(outcome.status, SaveStatus::Saved) << outcome.message.toStdString();

  const PlayedFile played = playThroughFluidSynth(path);
  EXPECT_EQ(played.microsecondsPerQuarter, 500'000) << "120 beats a minute";
  const std::vector<HeardEvent>& heard = played.events;
  // Has to be fatal, because the loop below uses the same index for both lists and a shorter
  // row.heard would be read past its end.
  ASSERT_EQ(heard.size(), row.heard.size()) << ::testing::PrintToString(heard);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "event " << i << ": " << heard[i]);
    const Expected& expected = row.heard[i];
    EXPECT_EQ(heard[i].type, expected.type);
    EXPECT_EQ(heard[i].channel, 0);
    EXPECT_EQ(heard[i].first, expected.first);
    if (expected.type != kMidiNoteOff) {
      EXPECT_EQ(heard[i].second, expected.second);
    }
    // Expected times are in microseconds and the player's are in milliseconds: 123'456 becomes
    // 123.456 and may be heard anywhere from 122.456 to 124.456.
    EXPECT_NEAR(heard[i].milliseconds, double(expected.at) / kMillisecond, kTolerance);
  }
  EXPECT_TRUE(take.hasNotes()) << "a saved take stays until the next one begins";
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeSaved, ::testing::ValuesIn(kTakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiFile, HoldsExactlyTheBytesOfASmallTake) {
  Take take(HandClock::read);
  // The first note-on, at 7 s, becomes tick 0. At 1,920 ticks a second the instrument change falls
  // 10.5 s later on tick 20,160, the second note on 20,161.92, rounded to 20,162, and the save at
  // 18 s on 21,120. That leaves 21,120 - 20,162 = 958 ticks for the held note.
  playInto(take,
           {A::on(7 * kSecond, 60, 100), A::off(7 * kSecond + 500'000, 60), A::program(17 * kSecond + 500'000, 41),
            A::on(17 * kSecond + 501'000, 67, 154)},
           18 * kSecond);
  QTemporaryDir folder;
  const QString path = folder.filePath("small.mid");
  ASSERT_EQ(writeMidiFile(path, take.recording()).status, SaveStatus::Saved);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Delta times hold seven bits a byte, with the high bit set on all but the last: 87 40 is 7 x
  // 128 + 64 = 960, and 81 96 00 is 16,384 + 22 x 128 = 19,200. fromHex skips the spaces. A change
  // to the track name or to any event also changes the length in the MTrk header.
  const QByteArray expected = QByteArray::fromHex(
      "4d546864 00000006 0000 0001 03c0"                  // MThd: format 0, one track, 960 ticks a quarter
      "4d54726b 0000002f"                                 // MTrk, 47 bytes
      "00 ff03 06 5a554d4f5249"                           // track name "ZUMORI"
      "00 ff51 03 07a120"                                 // 500,000 µs a quarter: 120 beats a minute
      "00 c0 00"                                          // Acoustic Grand Piano
      "00 90 3c 64"                                       // C4 on, velocity 100
      "8740 80 3c 40"                                     // 960 ticks later (500 ms): C4 off
      "819600 c0 28"                                      // 19,200 ticks (10 s): Violin
      "02 90 43 7f"                                       // 1 ms is 1.92 ticks, so 2: G4 on at 127
      "873e 80 43 40"                                     // held until the save, 958 ticks later
      "00 ff2f 00");                                      // end of track
  // Compared as spaced hex so that a failure shows the bytes that differ in a readable form.
  EXPECT_EQ(file.readAll().toHex(' '), expected.toHex(' '));
}

TEST(MidiFile, AnHourLongTakeOfAHundredThousandEventsSavesWhole) {
  constexpr int kNotes = 50'000;
  constexpr std::int64_t kHour = 3600 * kSecond;
  // 3,600 s over 50,000 notes is 72 ms from one note to the next. Each is held for half of that,
  // so no two overlap and note-ons and note-offs strictly alternate, which the read-back loop
  // relies on.
  constexpr std::int64_t kStep = kHour / kNotes;
  Take take(HandClock::read);
  std::vector<TakeAction> played;
  for (int i = 0; i < kNotes; ++i) {
    // Keys run from 36 to 95 and velocities from 1 to 127. Velocity starts at 1 because a note
    // played at 0 is a note-off.
    played.push_back(A::on(i * kStep, 36 + i % 60, 1 + i % 127));
    played.push_back(A::off(i * kStep + kStep / 2, 36 + i % 60));
  }
  playInto(take, played, kHour);
  const TakeRecording recording = take.recording();
  // Checked before saving, so that events lost while recording are told apart from events lost in
  // the file.
  ASSERT_EQ(recording.events.size(), 100'000u);

  QTemporaryDir folder;
  const QString path = folder.filePath("hour.mid");
  QElapsedTimer timer;
  timer.start();
  const SaveOutcome outcome = writeMidiFile(path, recording);
  const double took = double(timer.nsecsElapsed()) / 1e6;
  ASSERT_EQ(outcome.status, SaveStatus::Saved) << outcome.message.toStdString();
  const qint64 size = QFileInfo(path).size();
  std::printf("an hour of 100,000 events: %lld bytes, saved in %.1f ms\n", static_cast<long long>(size), took);
  RecordProperty("bytes", std::to_string(size));
  RecordProperty("save_ms", std::to_string(took));
  EXPECT_LT(took, 1000.0) << "the window would stall";

  // Read back a hundred times as fast: every note, in order, the last an hour in.
  const std::vector<HeardEvent> heard = playThroughFluidSynth(path, 100.0).events;
  // One program change and 2 x 50,000 note events. Fatal, since the loop below indexes up to the
  // last of them.
  ASSERT_EQ(heard.size(), 100'001u) << "the piano first, then every note-on and note-off";
  EXPECT_EQ(heard.front().type, kMidiProgramChange);
  for (int i = 0; i < kNotes; ++i) {
    // Entry 0 is the program change, so note i starts at 1 + 2i and stops at 2 + 2i: note 0 takes
    // entries 1 and 2, note 1 takes 3 and 4.
    const HeardEvent& start = heard[std::size_t(1 + 2 * i)];
    const HeardEvent& stop = heard[std::size_t(2 + 2 * i)];
    ASSERT_EQ(start.type, kMidiNoteOn) << i;
    ASSERT_EQ(start.first, 36 + i % 60) << i;
    ASSERT_EQ(start.second, 1 + i % 127) << i;
    ASSERT_EQ(stop.type, kMidiNoteOff) << i;
    ASSERT_EQ(stop.first, 36 + i % 60) << i;
  }
  // At a hundred times the speed a heard millisecond stands for 100 in the file, so both the time
  // and the tolerance are scaled up. The last note-off is due 36 ms before the hour, at 3,599,964
  // ms.
  EXPECT_NEAR(heard.back().milliseconds * 100.0, double(kHour - kStep / 2) / kMillisecond, 100.0 * kTolerance);
}

// Destinations no file can be written to, even by root.
struct Unwritable {
  const char* name;
  // A function rather than a fixed path, because the scratch folder exists only while the test
  // runs. The lambdas in the table capture nothing, which lets them convert to this plain pointer.
  QString (*path)(const QTemporaryDir& scratch);
};
const Unwritable kUnwritable[] = {
    {"FolderIsAFile",
     [](const QTemporaryDir& scratch) {
       // An ordinary file takes the place of the parent folder, so any path below it fails to open
       // whatever the user's rights. The file is closed when it goes out of scope.
       QFile file(scratch.filePath("not a folder"));
       file.open(QIODevice::WriteOnly);
       return scratch.filePath("not a folder/take.mid");
     }},
    {"MissingFolder", [](const QTemporaryDir& scratch) { return scratch.filePath("gone/take.mid"); }},
    {"KernelFolder", [](const QTemporaryDir&) { return QStringLiteral("/proc/zumori-take.mid"); }},
};

std::ostream& operator<<(std::ostream& out, const Unwritable& where) { return out << where.name; }

class UnwritableDestination : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableDestination, FailsWithAClearMessageAndLeavesNoFile) {
  Take take(HandClock::read);
  playInto(take, {A::on(kSecond, 60, 100), A::off(2 * kSecond, 60)}, 3 * kSecond);
  QTemporaryDir scratch;
  // Has to come before the folder is listed: the FolderIsAFile case creates its blocking file in
  // this call, and that file would otherwise count as one left by the save.
  const QString path = GetParam().path(scratch);
  const QStringList before = QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  const SaveOutcome outcome = writeMidiFile(path, take.recording());
  EXPECT_EQ(outcome.status, SaveStatus::Failed);
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr(path.toStdString()));
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr("the take is kept"));
  std::printf("%s\n", outcome.message.toLocal8Bit().constData());
  EXPECT_FALSE(QFileInfo::exists(path));
  // The listing must be the same as before the attempt, so neither a partial take nor a temporary
  // file may remain, and no missing folder may have been created.
  EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
  EXPECT_TRUE(take.hasNotes());
}

INSTANTIATE_TEST_SUITE_P(Destinations, UnwritableDestination, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// The disk fills up mid-write: a limit on the size of the files this process writes fails the
// write as a full disk does.
class FullDisk {
public:
  // Both the old limit and the old signal handler are kept for the destructor. Writing past the
  // limit raises SIGXFSZ, which by default ends the process; with the signal ignored, the write
  // returns an error instead, and the code under test can report it.
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, but could not undo a lowered hard one.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    // The limit goes back first, while the signal is still ignored, so there is no moment when a
    // write could hit the low limit and end the test program.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would put the limit and the handler back a second time, perhaps while another FullDisk
  // is still in force.
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(MidiFile, AFullDiskLeavesTheFileThatWasThereAsItWas) {
  Take take(HandClock::read);
  std::vector<TakeAction> played;
  for (int i = 0; i < 10'000; ++i) {
    // 20,000 events of several bytes each come to far more than the 4,096 bytes allowed below, so
    // the write is sure to hit the limit.
    played.push_back(A::on(i * kMillisecond * 100, 60, 100));
    played.push_back(A::off(i * kMillisecond * 100 + 50, 60));
  }
  playInto(take, played, 1001 * kSecond);
  QTemporaryDir folder;
  const QString path = folder.filePath("take.mid");
  QFile earlier(path);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("an earlier take");
  earlier.close();

  // Declared outside the block so that it outlives the limit, and starts as Saved so that only a
  // result from writeMidiFile can satisfy the check for Failed.
  SaveOutcome outcome{SaveStatus::Saved, {}};
  {
    // The limit holds for the whole process, including output redirected to a file, so the block
    // ends as soon as the save has returned.
    const FullDisk full(4096);
    outcome = writeMidiFile(path, take.recording());
  }
  EXPECT_EQ(outcome.status, SaveStatus::Failed);
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr("the take is kept"));
  // The text is the system's for EFBIG, the error for exceeding the size limit. A disk that is
  // really full gives a different one.
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr("File too large")) << "the system's reason";
  std::printf("%s\n", outcome.message.toLocal8Bit().constData());
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "an earlier take");
  // The earlier take must be the only file left, with no half-written temporary beside it.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"take.mid"});
  // Room again: the same take saves.
  EXPECT_EQ(writeMidiFile(path, take.recording()).status, SaveStatus::Saved);
}

class TakePathTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // Both variables point into a scratch folder, so the tests neither read the user's own folder
    // settings nor create anything in the real music folder. The config folder is only named here;
    // a test that needs it creates it.
    environment.set("HOME", home.path().toStdString());
    environment.set("XDG_CONFIG_HOME", home.filePath("config").toStdString());
  }
  QTemporaryDir home;
  ScopedEnvironment environment;
  // A fixed moment makes the expected names constant: 14:05:09 appears as 14-05-09, and the
  // single-digit minutes and seconds show that zeros are kept.
  const QDateTime when{QDate(2026, 12, 13), QTime(14, 5, 9)};
};

TEST_F(TakePathTest, NamesTheTakeByDateAndTimeInTheMusicFolder) {
  const TakePath first = newTakePath(TakeFormat::Midi, when);
  EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
  EXPECT_EQ(first.path, home.filePath("Music/ZUMORI/ZUMORI 2026-12-13 14-05-09.mid"));
  // newTakePath creates the folder as well as naming the file, so a caller can open the path at
  // once.
  EXPECT_TRUE(QFileInfo(home.filePath("Music/ZUMORI")).isDir()) << "the folder is made when missing";
  EXPECT_EQ(newTakePath(TakeFormat::Flac, when).path, home.filePath("Music/ZUMORI/ZUMORI 2026-12-13 14-05-09.flac"));
}

TEST_F(TakePathTest, NeverNamesAFileThatIsThere) {
  QStringList taken;
  for (int i = 0; i < 3; ++i) {
    const TakePath next = newTakePath(TakeFormat::Wav, when);
    QFile file(next.path);
    // Creating the file is what makes the next call move on to (2) and then (3). NewOnly refuses a
    // file that exists, so a repeated name fails right here.
    ASSERT_TRUE(file.open(QIODevice::NewOnly)) << next.path.toStdString();
    taken << QFileInfo(next.path).fileName();
  }
  EXPECT_EQ(taken, QStringList({"ZUMORI 2026-12-13 14-05-09.wav", "ZUMORI 2026-12-13 14-05-09 (2).wav",
                                "ZUMORI 2026-12-13 14-05-09 (3).wav"}));
}

TEST_F(TakePathTest, FollowsThePlayersOwnMusicFolder) {
  QDir(home.path()).mkpath("config");
  QFile dirs(home.filePath("config/user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  // $HOME in the file stands for the scratch home set in SetUp, so the expected folder is Tunes
  // inside it, not the default Music.
  dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
  // Closing flushes the line to disk before newTakePath looks for it.
  dirs.close();
  EXPECT_EQ(newTakePath(TakeFormat::Midi, when).path, home.filePath("Tunes/ZUMORI/ZUMORI 2026-12-13 14-05-09.mid"));
}

TEST_F(TakePathTest, SaysWhenTheFolderCannotBeMade) {
  // A plain file called Music stands where the folder should go, so Music/ZUMORI can't be created
  // below it.
  QFile blocker(home.filePath("Music"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const TakePath path = newTakePath(TakeFormat::Midi, when);
  // A failure gives an empty path and a filled error, the reverse of a success, so a caller can
  // tell them apart by either field.
  EXPECT_TRUE(path.path.isEmpty());
  EXPECT_THAT(path.error.toStdString(), HasSubstr(home.filePath("Music/ZUMORI").toStdString()));
}

}  // namespace

// The take: what it keeps of what was played, how it lets go of the oldest, and what capturing a
// note costs.
#include "take/allocation_count.h"
#include "take/take.h"
#include "take/take_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The three builders below spell out the expected events. Program and note-off events carry 0 in
// the last field, so the lists further down need no velocity for them.
TakeEvent program(std::int64_t at, std::uint8_t value) {
  return {std::chrono::microseconds(at), TakeEventKind::Program, value, 0};
}
TakeEvent on(std::int64_t at, std::uint8_t note, std::uint8_t velocity) {
  return {std::chrono::microseconds(at), TakeEventKind::NoteOn, note, velocity};
}
TakeEvent off(std::int64_t at, std::uint8_t note) { return {std::chrono::microseconds(at), TakeEventKind::NoteOff, note, 0}; }

// Resident memory of this process, from the kernel.
std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  // Both fields count pages, and the total size is read only to get past it. With 4,096-byte
  // pages, 2,560 resident pages make 10,485,760 bytes. If the file can't be read, the result is 0.
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST(Take, KeepsWhatTheSynthesiserGetsAtTheTimeItGotIt) {
  Take take(HandClock::read);
  playInto(take,
           {
               TakeAction::on(1000, 60, 100),
               TakeAction::on(1001, 62, 154),      // past the velocity bar's MIDI end: sounds at 127
               TakeAction::on(1002, 64, 1),
               TakeAction::off(1500, 60),
               TakeAction::on(1600, 62, -5),       // stops the note, as velocity 0 does
               TakeAction::on(1700, 128, 100),     // outside MIDI: the synthesiser ignores these
               TakeAction::off(1701, -1),
               TakeAction::program(1800, 41),
               TakeAction::program(1801, 41),      // every note sets it again: not a change
               TakeAction::program(1802, 0),       // outside General MIDI
               TakeAction::program(1803, 129),
               TakeAction::program(1900, 128),
           },
           2000);
  const TakeRecording recording = take.recording();
  // Twelve actions leave seven events. A velocity of 154 is stored as 127 and one of -5 becomes a
  // note-off, while notes 128 and -1, programs 0 and 129 and the repeated 41 leave nothing.
  EXPECT_THAT(recording.events, ElementsAre(on(1000, 60, 100), on(1001, 62, 127), on(1002, 64, 1), off(1500, 60),
                                            off(1600, 62), program(1800, 41), program(1900, 128)));
  // The change to 41 stays in the list as an event, so it doesn't alter the program the take
  // started with.
  EXPECT_EQ(recording.programAtStart, 1);
  EXPECT_EQ(recording.dropped, 0u);
  EXPECT_EQ(recording.end, 2000us);
  EXPECT_TRUE(take.hasNotes());
  SoundingNotes sounding;
  // Note 60 ended at 1500 and 62 at 1600; only 64 never got a note-off.
  sounding.set(64);
  EXPECT_EQ(take.sounding(), sounding);
}

TEST(Take, ANewTakeBeginsWithTheInstrumentInForceAndNoNotes) {
  Take take(HandClock::read);
  // The save at 30 closes a take holding the program change and the note-on, so the new one is
  // empty but inherits program 25.
  playInto(take, {TakeAction::program(10, 25), TakeAction::on(20, 60, 90), TakeAction::save(30)}, 40);
  EXPECT_FALSE(take.hasNotes());
  EXPECT_EQ(take.size(), 0u);
  EXPECT_EQ(take.programAtStart(), 25);
  // The note held across the save still sounds; its note-off belongs to the new take.
  EXPECT_TRUE(take.sounding().test(60));
  playInto(take, {TakeAction::off(50, 60), TakeAction::program(60, 25)}, 70);
  // Program 25 is already in force from the earlier take, so choosing it again adds no event. A
  // lone note-off doesn't count as having notes.
  EXPECT_THAT(take.recording().events, ElementsAre(off(50, 60)));
  EXPECT_FALSE(take.hasNotes());
}

TEST(Take, AFullTakeLetsGoOfTheOldestAndSaysSo) {
  constexpr std::size_t kSmall = 4;
  Take take(HandClock::read, kSmall);
  playInto(take,
           {TakeAction::on(1, 60, 100), TakeAction::program(2, 20), TakeAction::off(3, 60), TakeAction::program(4, 30),
            TakeAction::on(5, 62, 100), TakeAction::off(6, 62), TakeAction::on(7, 64, 100)},
           8);
  const TakeRecording recording = take.recording();
  EXPECT_THAT(recording.events, ElementsAre(program(4, 30), on(5, 62, 100), off(6, 62), on(7, 64, 100)));
  // Seven events into room for four push out those at 1, 2 and 3. Program 20 was among them and
  // becomes the starting program; 30 is still an event.
  EXPECT_EQ(recording.dropped, 3u);
  EXPECT_EQ(recording.programAtStart, 20) << "the instrument chosen among the dropped events still holds";
  // Repeated note-offs are kept even when the note has already stopped, so these four push out all
  // four events left above, including program 30 and the note-on at 7.
  playInto(take, {TakeAction::off(9, 64), TakeAction::off(10, 64), TakeAction::off(11, 64), TakeAction::off(12, 64)}, 13);
  EXPECT_FALSE(take.hasNotes()) << "every note-on has been let go of";
  EXPECT_EQ(take.programAtStart(), 30);
}

TEST(Take, KeepsTheLastMillionEventsOfALongTake) {
  Take take;  // the monotonic clock and the real size
  constexpr std::size_t kPlayed = 1'100'000;
  for (std::size_t i = 0; i < kPlayed; ++i) {
    // Each call makes exactly one event: the notes stay within 0 to 127 and odd turns are
    // note-offs, kept although those notes never sounded. An event's number therefore gives its
    // note.
    take.playNote(std::int64_t(i % 128), i % 2 == 0 ? 100 : 0);
  }
  const TakeRecording recording = take.recording();
  // Stops the test here on too short a list, before front() and back() are read.
  ASSERT_GE(recording.events.size(), 1'000'000u);
  EXPECT_EQ(recording.events.size() + recording.dropped, kPlayed);
  // The newest, in order, on a clock that never goes back.
  const std::size_t firstKept = kPlayed - recording.events.size();
  // Events leave from the front, so with 100,000 dropped the first one kept would be number
  // 100,000, note 32.
  EXPECT_EQ(recording.events.front().value, firstKept % 128);
  EXPECT_EQ(recording.events.back().value, (kPlayed - 1) % 128);
  // Equal neighbours pass as sorted, since several calls can fall within one microsecond.
  EXPECT_TRUE(std::ranges::is_sorted(recording.events, {}, &TakeEvent::time));
  EXPECT_LE(recording.events.back().time, steadyMicroseconds());
}

TEST(Take, CapturingANoteAllocatesNothing) {
  Take take;
  take.playNote(60, 100);  // anything done once, the first time
  const std::uint64_t before = allocationsSoFar();
  for (int i = 0; i < 10'000; ++i) {
    // The values run 2, 3, 4, 2 and so on, so neighbours differ, and the first differs from the
    // starting program 1.
    take.setInstrument(2 + i % 3);  // a change every time
    take.playNote(48 + i % 24, i % 2 == 0 ? 100 : 0);
  }
  EXPECT_EQ(allocationsSoFar(), before);
  // One event from the call before the count, then two from each of 10,000 turns.
  EXPECT_EQ(take.size(), 20'001u) << "every event was kept";
}

TEST(Take, AnIdleTakeTakesNoMemoryUntilItFills) {
  const std::int64_t before = residentBytes();
  Take take;
  const std::int64_t idle = residentBytes();
  // Fewer than the million events a take is known to hold, so none is let go of and each one fills
  // new space.
  constexpr std::size_t kEvents = 500'000;
  for (std::size_t i = 0; i < kEvents; ++i) {
    take.playNote(60, i % 2 == 0 ? 100 : 0);
  }
  const std::int64_t filled = residentBytes();
  const std::int64_t reserved = std::int64_t(Take::kCapacity * Take::kBytesPerEvent);
  std::printf("take of %lld MiB: resident +%lld KiB when made, +%lld KiB after %zu events\n",
              static_cast<long long>(reserved >> 20), static_cast<long long>((idle - before) >> 10),
              static_cast<long long>((filled - before) >> 10), kEvents);
  EXPECT_LT(idle - before, reserved / 16);
  // The measure sees the pages the events fill.
  EXPECT_GT(filled - idle, std::int64_t(kEvents * Take::kBytesPerEvent) * 9 / 10);
}

TEST(Take, ASaveLetsGoOfWhatItSavedAndKeepsWhatCameAfter) {
  Take take(HandClock::read);
  playInto(take, {TakeAction::on(10, 60, 90), TakeAction::program(20, 41), TakeAction::off(30, 60)}, 40);
  const TakeRecording saved = take.recording();  // rendering on a worker, while playing goes on
  playInto(take, {TakeAction::on(50, 62, 80), TakeAction::program(60, 42)}, 70);
  take.clearThrough(saved);
  const TakeRecording next = take.recording();
  EXPECT_THAT(next.events, ElementsAre(on(50, 62, 80), program(60, 42)));
  // The change to 41 went with the saved events, so it's now the program the remaining ones start
  // from.
  EXPECT_EQ(next.programAtStart, 41);
  EXPECT_TRUE(take.hasNotes());
  // Clearing has to go by which events the copy held, not by how many: taking three more off the
  // front would empty this take of two.
  take.clearThrough(saved);
  EXPECT_EQ(take.size(), 2u) << "saving the same copy twice lets go of nothing more";
}

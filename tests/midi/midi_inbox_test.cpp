// The way from a port's thread to the user-interface thread: order kept, one wake-up for many
// messages, and a reader that falls behind loses new notes, never a note's end.
#include "midi/midi_inbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using M = MidiMessage;
using ::testing::ElementsAre;

std::vector<MidiMessage> takeAll(MidiInbox& inbox) {
  std::vector<MidiMessage> all;
  while (inbox.take(all, MidiInbox::kCapacity)) {
  }
  return all;
}

void fillWithNotes(MidiInbox& inbox) {
  for (std::size_t i = 0; i < MidiInbox::kCapacity; ++i) {
    inbox.push(M::noteOn(60, 100));
  }
}

TEST(MidiInbox, KeepsOrderAndWakesTheReaderOnceForManyMessages) {
  MidiInbox inbox;
  EXPECT_TRUE(inbox.push(M::noteOn(60, 100)));
  EXPECT_FALSE(inbox.push(M::controlChange(64, 127)));
  EXPECT_FALSE(inbox.push(M::noteOff(60)));
  std::vector<MidiMessage> taken;
  EXPECT_FALSE(inbox.take(taken, 10));
  EXPECT_THAT(taken, ElementsAre(M::noteOn(60, 100), M::controlChange(64, 127), M::noteOff(60)));
  // Found empty: the next message wakes the reader again.
  EXPECT_TRUE(inbox.push(M::noteOn(62, 90)));
}

TEST(MidiInbox, HandsOverInTurnsOfAtMostTheAskedNumber) {
  MidiInbox inbox;
  for (int note = 0; note < 5; ++note) {
    inbox.push(M::noteOn(note, 100));
  }
  std::vector<MidiMessage> taken;
  EXPECT_TRUE(inbox.take(taken, 2));
  EXPECT_EQ(taken.size(), 2u);
  // The reader is still due back, so new messages need no wake-up of their own.
  EXPECT_FALSE(inbox.push(M::noteOn(5, 100)));
  EXPECT_TRUE(inbox.take(taken, 2));
  EXPECT_FALSE(inbox.take(taken, 2));
  ASSERT_EQ(taken.size(), 6u);
  EXPECT_EQ(taken.back(), M::noteOn(5, 100));
}

TEST(MidiInbox, WhenFullKeepsEveryNoteEndAndTheLatestValuesAndDropsNewNotes) {
  MidiInbox inbox;
  fillWithNotes(inbox);
  inbox.push(M::noteOn(61, 100));
  inbox.push(M::noteOff(61));
  inbox.push(M::noteOff(60));
  inbox.push(M::controlChange(64, 127));
  inbox.push(M::controlChange(64, 0));
  inbox.push(M::controlChange(1, 30));
  inbox.push(M::pitchBend(100));
  inbox.push(M::pitchBend(9000));
  inbox.push(M::programChange(5));
  inbox.push(M::allNotesOff());
  inbox.push(M::sourceGone());
  const auto all = takeAll(inbox);
  ASSERT_EQ(all.size(), MidiInbox::kCapacity + 8);
  EXPECT_THAT(std::vector<MidiMessage>(all.begin() + MidiInbox::kCapacity, all.end()),
              ElementsAre(M::programChange(5), M::controlChange(1, 30), M::controlChange(64, 0), M::pitchBend(9000),
                          M::noteOff(60), M::noteOff(61), M::allNotesOff(), M::sourceGone()));
  EXPECT_EQ(inbox.droppedNotes(), 1u);
  // Caught up: notes come through again.
  inbox.push(M::noteOn(62, 100));
  EXPECT_THAT(takeAll(inbox), ElementsAre(M::noteOn(62, 100)));
}

TEST(MidiInbox, NothingOvertakesWhatWasHeldWhileTheReaderCatchesUp) {
  MidiInbox inbox;
  fillWithNotes(inbox);
  inbox.push(M::controlChange(7, 1));
  std::vector<MidiMessage> taken;
  inbox.take(taken, 10);  // room again, but the held volume is still waiting
  inbox.push(M::controlChange(7, 2));
  inbox.push(M::noteOn(64, 100));
  taken.clear();
  while (inbox.take(taken, MidiInbox::kCapacity)) {
  }
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), M::controlChange(7, 2));
  EXPECT_EQ(std::count(taken.begin(), taken.end(), M::controlChange(7, 1)), 0);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), M::noteOn(64, 100)), 0);
}

// A port thread pushing as fast as it can while the reader, woken as the inbox asks, takes in
// turns: whether or not the reader falls behind, nothing arrives twice or out of order, and the last
// value is never lost.
TEST(MidiInbox, AWriterThreadAndAWokenReaderAgreeOnOrderAndTheLastValue) {
  MidiInbox inbox;
  constexpr int kValues = 16384;  // every pitch bend, lowest to highest
  constexpr std::size_t kTurn = 256;
  std::mutex mutex;
  std::condition_variable woken;
  int wakeUps = 0;
  std::thread writer([&] {
    for (int value = 0; value < kValues; ++value) {
      if (inbox.push(M::pitchBend(value))) {
        {
          const std::lock_guard lock(mutex);
          ++wakeUps;
        }
        woken.notify_one();
      }
    }
  });
  std::vector<MidiMessage> taken;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool sawLast = false;
  while (!sawLast) {
    {
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakeUps > 0; })) {
        break;
      }
      --wakeUps;
    }
    while (inbox.take(taken, kTurn)) {
    }
    sawLast = !taken.empty() && taken.back() == M::pitchBend(kValues - 1);
  }
  writer.join();
  ASSERT_TRUE(sawLast) << "the reader was not woken for the last messages";
  const auto outOfOrder = std::adjacent_find(taken.begin(), taken.end(),
                                             [](const auto& a, const auto& b) { return a.first >= b.first; });
  EXPECT_EQ(outOfOrder, taken.end());
}

}  // namespace

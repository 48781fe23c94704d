// The output keeper's buffer sizes, on a PulseAudio server of the test's own: a small buffer that
// keeps running dry moves the output to the larger one, and a calm stretch brings it back.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/keeper_time.h"
#include "sound/listening.h"
#include "sound/output_life.h"
#include "sound/output_keeper.h"
#include "sound/output_table.h"
#include "sound/played_notes.h"
#include "sound/sound_engine.h"
#include "sound/sound_servers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// The output rests once a let-go note has died away; the clarinet's tail, and reverb's, are well
// within this.
constexpr auto kDiesAwayWithin = 3s;
// The keeper's thread wakes, looks and goes back to sleep in microseconds; a busy machine may keep
// it from running for a while, and opening a buffer on the test's server can take a second.
constexpr std::chrono::milliseconds kActsWithin = 5s;

class BufferSizes : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
    ASSERT_TRUE(server.start()) << PulseServer::kProgram << " did not start";
    environment.set("PULSE_SERVER", server.pulseAddress());
    ASSERT_EQ(engine->synth.loadSoundFont(defaultSoundFont().toUtf8().constData()), SoundFontLoad::Loaded);
    engine->synth.selectProgram(kClarinet);
    keeper = std::make_unique<OutputKeeper>(engine,
                                            OutputEvents{.opened =
                                                             [this](const QString& description) {
                                                               const std::lock_guard lock(mutex);
                                                               opened.push_back(description.toStdString());
                                                             },
                                                         .noneOpened = {},
                                                         .lost = {},
                                                         .back = {}},
                                            outputsFor(AudioDriver::PulseAudio));
    ASSERT_TRUE(openedWithin(1, 5s));
  }

  bool openedWithin(std::size_t count, std::chrono::milliseconds limit) {
    return QTest::qWaitFor([this, count] { return openedCount() >= count; }, static_cast<int>(limit.count()));
  }
  std::size_t openedCount() {
    const std::lock_guard lock(mutex);
    return opened.size();
  }
  std::string lastOpened() {
    const std::lock_guard lock(mutex);
    return opened.empty() ? std::string() : opened.back();
  }

  // Whether the keeper opened the small buffer after its first `count` openings.
  bool smallOpenedSince(std::size_t count) {
    const std::lock_guard lock(mutex);
    return std::any_of(opened.begin() + static_cast<std::ptrdiff_t>(std::min(count, opened.size())), opened.end(),
                       [](const std::string& description) {
                         return description.find("asked 96 frames") != std::string::npos;
                       });
  }

  void noteOn(int note) {
    engine->synth.noteOn(note, 100);
    engine->notes.started();
  }

  // Renders that outrun the small buffer: the test renders the synthesiser itself, a long stretch
  // at a time, and the output's own renders wait their turn, longer than the 2 ms the server holds
  // (four seconds of one voice took 16 ms here).
  void outrunTheSmallBuffer() {
    std::vector<float> left(4 * kRate), right(4 * kRate);
    std::array<float*, 4> out = {left.data(), right.data(), left.data(), right.data()};
    for (int stretch = 0; stretch < 4 * RestingRender::kLateRendersBeforeFallback && openedCount() < 2; ++stretch) {
      engine->synth.process(static_cast<int>(left.size()), 4, out.data(), 2, out.data());
      std::this_thread::sleep_for(10ms);
    }
  }

  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  PulseServer server;
  ScopedEnvironment environment;
  std::shared_ptr<SoundEngine> engine = std::make_shared<SoundEngine>();
  std::mutex mutex;
  std::vector<std::string> opened;  // what the keeper said it opened, in order
  std::unique_ptr<OutputKeeper> keeper;
};

TEST_F(BufferSizes, AfterRendersOutranTheSmallBufferACalmStretchBringsItBack) {
  EXPECT_THAT(lastOpened(), HasSubstr("asked 96 frames"));
  // An ear on the sink throughout: without a recorder on its monitor, the test's null sink asks for
  // more only about once a second.
  server.record(0ms, [this] {
    noteOn(kA4);
    outrunTheSmallBuffer();
    ASSERT_TRUE(openedWithin(2, 2s)) << "renders that outran the small buffer left it in use";
    EXPECT_THAT(lastOpened(), HasSubstr("asked 256 frames"));
    EXPECT_THAT(lastOpened(), HasSubstr("the smaller buffer kept running dry"));

    // A note held on is no rest, however long since it started: the keeper looks once a second of
    // its clock, here well past a calm stretch. (The larger buffer may run dry in turn on a busy
    // machine, and the output move on to the largest.)
    const std::size_t moved = openedCount();
    for (auto held = 0ms; held < OutputKeeper::kFirstCalmStretch + 1500ms; held += OutputLife::kCalmCheck) {
      ASSERT_TRUE(keeperActsAfter(engine->outputClock, OutputLife::kCalmCheck, kActsWithin)) << "the keeper never looked";
    }
    EXPECT_FALSE(smallOpenedSince(moved)) << "back to the small buffer while a note sounded";
    engine->synth.noteOff(kA4);

    // The note's tail dies away in real time, while the keeper's clock goes on a look at a time.
    const auto letGo = engine->outputClock.now();
    const std::size_t heldOn = openedCount();
    std::uint64_t looked = 0;  // moved on at once, then each time the keeper has looked
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (smallOpenedSince(heldOn)) {
            return true;
          }
          if (const std::uint64_t sleeps = engine->outputClock.sleeps(); sleeps > looked) {
            looked = sleeps;
            engine->outputClock.moveOn(OutputLife::kCalmCheck);
          }
          return false;
        },
        static_cast<int>(std::chrono::milliseconds(kDiesAwayWithin + kActsWithin).count())))
        << "never back to the small buffer";
    EXPECT_GE(engine->outputClock.now() - letGo, OutputKeeper::kFirstCalmStretch) << "back before a calm stretch";
    EXPECT_THAT(lastOpened(), ::testing::Not(HasSubstr("running dry")));
  });

  // The small buffer plays.
  const std::vector<float> sound = server.record(1s, [this] { noteOn(kA4); });
  EXPECT_EQ(keeper->notesTaken(), engine->notes.value());
  ASSERT_GT(listening::rms(sound), 0.005) << "nothing was heard through the small buffer";
  EXPECT_NEAR(listening::pitch(std::span<const float>(sound).last(kRate / 2), kRate, kRate / 10), 440.0, 440.0 * 0.03);
}

// A busy machine keeps the server from asking in time, however quick the renders: the stream runs
// dry, a gap in the sound each time, and the output takes the larger buffer.
TEST_F(BufferSizes, AServerThatKeepsComingLateMovesItToTheLargerBuffer) {
  server.record(0ms, [this] {
    noteOn(kA4);
    for (int stall = 0; stall < 4 * RestingRender::kLateRendersBeforeFallback && openedCount() < 2; ++stall) {
      server.freeze();
      std::this_thread::sleep_for(20ms);
      server.thaw();
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(openedWithin(2, 2s)) << "a stream that kept running dry left the small buffer in use";
  });
  EXPECT_THAT(lastOpened(), HasSubstr("asked 256 frames"));
  EXPECT_THAT(lastOpened(), HasSubstr("the smaller buffer kept running dry"));
}

// The player drops a note played while no output is open, rather than let it sound late: the
// output must stay open while it moves to the larger buffer, or the notes played meanwhile are lost.
TEST_F(BufferSizes, StaysOpenWhileItMovesToTheLargerBuffer) {
  std::atomic<bool> moving = true;
  std::atomic<bool> everClosed = false;
  std::thread watch([&] {
    while (moving) {
      everClosed = everClosed || !keeper->isOpen();
      std::this_thread::sleep_for(100us);
    }
  });
  server.record(0ms, [this] {
    noteOn(kA4);
    outrunTheSmallBuffer();
    EXPECT_TRUE(openedWithin(2, 2s)) << "renders that outran the small buffer left it in use";
    std::this_thread::sleep_for(100ms);
  });
  moving = false;
  watch.join();
  EXPECT_THAT(lastOpened(), HasSubstr("asked 256 frames"));
  EXPECT_FALSE(everClosed) << "closed while it moved: notes played then would be lost";
}

}  // namespace

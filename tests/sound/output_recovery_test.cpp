// The sound comes back by itself: the real player sounds through a sound server of the test's own,
// which dies, or freezes, while notes play, and starts again. The player is told once, the notes
// that follow sound at the right pitch with the same instrument, nothing played meanwhile sounds
// late, and quitting stays bounded in every one of these states.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/keeper_time.h"
#include "sound/listening.h"
#include "sound/only_pulseaudio.h"
#include "sound/output_life.h"
#include "sound/output_table.h"
#include "sound/played_notes.h"
#include "sound/sound_engine.h"
#include "sound/sound_servers.h"
#include "threads/thread_priority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr int kToldWithinMs = 3'000;      // the watch's second and a note's period
constexpr int kBackWithinMs = 2'000;      // from the server answering again
constexpr qint64 kLongestQuitMs = 500;
constexpr int kDiesAwayWithinMs = 5'000;  // a clarinet's release takes a fraction of a second
// The keeper wakes for a retry at once; a busy machine may keep its thread from running for a while.
constexpr std::chrono::milliseconds kRetriedWithin{5'000};
constexpr std::int64_t kHeldThrough = 67;
// A held note is recorded this long: a second of it, after however long a busy machine takes to
// start it.
constexpr std::chrono::milliseconds kHeld{2000};
constexpr std::size_t kPitchWindow = kRate / 10;
constexpr double kNoNote = 0.005;  // a tenth of the softest note these tests play

// Whether this system gives a thread of ours real-time scheduling when asked.
bool realTimeGranted() {
  bool granted = false;
  std::thread([&granted] {
    const sched_param parameters{.sched_priority = 1};
    granted = sched_setscheduler(0, SCHED_FIFO, &parameters) == 0;
  }).join();
  return granted;
}

// This process's threads that run at real-time priority, of the given name or any.
int realTimeThreads(const std::string& name = {}) {
  int count = 0;
  for (const pid_t thread : threadsOfThisProcess()) {
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string threadName;
    std::getline(comm, threadName);
    // PipeWire asks that its children do not inherit the priority, a flag in the policy.
    if ((name.empty() || threadName == name) && (sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO) {
      ++count;
    }
  }
  return count;
}

// Makes every output but the one under test fail, whatever this machine has.
class RecoveringPlayer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(leaveNoOutput(environment, dir_));
  }

  void startPlayer() {
    player = std::make_unique<FluidPlayer>(AudioOutput::Device, defaultSoundFont(), engine);
    ASSERT_TRUE(player->waitUntilReady(30s));
    // The output opens beside the SoundFont's loading.
    for (int waited = 0; waited < 5000 && player->outputDescription() == "none"; waited += 50) {
      QTest::qWait(50);
    }
    problems = std::make_unique<QSignalSpy>(player.get(), &FluidPlayer::problem);
    backs = std::make_unique<QSignalSpy>(player.get(), &FluidPlayer::soundBack);
  }

  // Holds A4 while record() listens, then lets it go.
  template <typename Recorder>
  std::vector<float> holdA4(Recorder& recorder) {
    auto sound = recorder.record(kHeld, [this] { player->playNote(kA4, 100); });
    player->playNote(kA4, 0);
    return sound;
  }

  // A short phrase, as a player goes on playing.
  void phrase() {
    for (std::int64_t note : {60, 62, 64}) {
      player->playNote(note, 100);
      QTest::qWait(30);
      player->playNote(note, 0);
    }
  }

  // Plays until the player is told the output stopped; true when it was.
  bool playUntilTold() {
    QElapsedTimer waited;
    waited.start();
    while (problems->isEmpty() && waited.elapsed() < kToldWithinMs) {
      phrase();
    }
    return !problems->isEmpty();
  }

  // The output was lost: the player is told once, in words that say so, and the quiet retries that
  // follow neither tell it again nor say the sound is back.
  void expectTheLossToldOnce() {
    ASSERT_TRUE(playUntilTold()) << "the lost output was never reported";
    EXPECT_THAT(problems->at(0).at(0).toString().toStdString(), HasSubstr("audio output stopped"));
    phrase();
    retriesGoOn();
    phrase();
    EXPECT_EQ(problems->count(), 1) << "told more than once";
    EXPECT_TRUE(backs->isEmpty()) << "told the sound was back with no server";
  }

  // Lets the quiet retries go on: the keeper's clock moved past the longest wait between two, a few
  // times over, each time once the keeper has done what fell due.
  void retriesGoOn() {
    ASSERT_TRUE(retriesFallDue(engine->outputClock)) << "the output's keeper did not act on its time";
  }

  // Makes the next retry due and returns once the keeper has woken for it: with the server frozen,
  // the retry then waits on it.
  void retryOnTheFrozenServer() {
    ASSERT_TRUE(keeperWakesAfter(engine->outputClock, OutputLife::kLongestRetry, kRetriedWithin))
        << "the output's keeper did not wake for its retry";
  }

  // Milliseconds from now until soundBack, or -1.
  qint64 waitUntilBack() {
    QElapsedTimer waited;
    waited.start();
    return backs->wait(kBackWithinMs + 1000) ? waited.elapsed() : -1;
  }

  qint64 quitTakesMs() {
    QElapsedTimer quitting;
    quitting.start();
    player.reset();
    return quitting.elapsed();
  }

  // The note held for a second from the first sample heard: at its pitch, and as loud at the end as
  // at the start, as a clarinet is and the piano, the instrument it would fall back to, is not.
  static void expectAHeldClarinetNote(const std::vector<float>& sound) {
    const auto onset = std::ranges::find_if(sound, [](float sample) { return std::abs(sample) > kNoNote; });
    ASSERT_NE(onset, sound.end()) << "nothing was heard";
    const std::span<const float> note(onset, sound.end());
    ASSERT_GE(note.size(), std::size_t(kRate)) << "the note was heard more than a second late";
    EXPECT_NEAR(listening::pitch(note.subspan(kRate / 4), kRate, kPitchWindow), kA4Hz, kA4Hz * 0.03);
    EXPECT_GT(listening::rms(note.subspan(kRate * 3 / 4, kRate / 4)), listening::rms(note.first(kRate / 4)) * 0.6)
        << "the instrument changed";
  }

  QTemporaryDir dir_;  // first made, last gone: the player reads its ALSA configuration until it goes
  ScopedEnvironment environment;
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  std::shared_ptr<SoundEngine> engine = std::make_shared<SoundEngine>();
  std::unique_ptr<FluidPlayer> player;
  std::unique_ptr<QSignalSpy> problems;
  std::unique_ptr<QSignalSpy> backs;
};

// A server spoken to through the PulseAudio protocol: PulseAudio itself, or PipeWire's service.
template <typename Server>
class ThroughThePulseAudioProtocol : public RecoveringPlayer {
protected:
  void SetUp() override {
    // A PipeWire desktop keeps its own PulseAudio service, and no PulseAudio server to start.
    SKIP_UNLESS_INSTALLED(Server::kProgram);
    RecoveringPlayer::SetUp();
    ASSERT_TRUE(server.start()) << Server::kProgram << " did not start";
    environment.set("PULSE_SERVER", server.pulseAddress());
    startPlayer();
    ASSERT_THAT(player->outputDescription().toStdString(), StartsWith("pulseaudio"));
    player->setInstrument(kClarinet);
  }

  std::vector<float> holdA4() { return RecoveringPlayer::holdA4(server); }

  Server server;
};

class OnPulseAudio : public ThroughThePulseAudioProtocol<PulseServer> {};

// PulseAudio's client thread renders each piece the server asks for: with a 2 ms buffer, it must be
// as prompt as a render thread.
TEST_F(OnPulseAudio, TheClientThreadThatRendersIsRealTime) {
  if (!realTimeGranted()) {
    GTEST_SKIP() << "this system grants no real-time scheduling";
  }
  EXPECT_EQ(realTimeThreads("threaded-ml"), 1) << "PulseAudio's client thread";
}

TEST_F(OnPulseAudio, ASoundServerThatDiesAndComesBackPlaysAgainWithTheSameInstrument) {
  expectAHeldClarinetNote(holdA4());

  server.kill();
  player->playNote(kHeldThrough, 100);  // a key held down while the output is gone
  ASSERT_NO_FATAL_FAILURE(expectTheLossToldOnce());

  ASSERT_TRUE(server.start());
  const qint64 back = waitUntilBack();
  ASSERT_GE(back, 0) << "the sound never came back";
  EXPECT_LT(back, kBackWithinMs);
  EXPECT_THAT(backs->at(0).at(0).toString().toStdString(), HasSubstr("PulseAudio"));
  EXPECT_THAT(player->outputDescription().toStdString(), StartsWith("pulseaudio"));

  // Nothing played while the server was gone sounds now, not even the key still held.
  const auto after = server.record(500ms, [] {});
  EXPECT_LT(listening::rms(after), kNoNote) << "notes played while the output was gone sounded late";
  player->playNote(kHeldThrough, 0);
  expectAHeldClarinetNote(holdA4());
  // The note let go dies away: nothing stuck. A clarinet's release is over well within the bound.
  EXPECT_TRUE(QTest::qWaitFor([this] { return listening::rms(server.record(300ms, [] {})) < kNoNote; }, kDiesAwayWithinMs))
      << "a note is stuck";
  EXPECT_EQ(problems->count(), 1);
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

// The server's own word tells of it, before any note is lost: told once, and the note played after
// it, which the output's watch would have found unheard, is not told again.
TEST_F(OnPulseAudio, AServerThatDiedAtRestIsReportedOnceWithoutANote) {
  ASSERT_TRUE(QTest::qWaitFor([this] { return player->outputResting(); }, kToldWithinMs)) << "the output never rested";
  server.kill();
  EXPECT_TRUE(problems->wait(kToldWithinMs)) << "the server going away at rest was not reported";
  player->playNote(60, 100);
  retriesGoOn();
  player->outputWatch().deadlinePassed();
  QCoreApplication::processEvents();
  EXPECT_EQ(problems->count(), 1);
}

TEST_F(OnPulseAudio, QuittingWhileTheOutputIsLookedForIsBounded) {
  server.kill();
  ASSERT_TRUE(playUntilTold());
  retriesGoOn();
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

TEST_F(OnPulseAudio, QuittingWhileTheServerIsFrozenIsBounded) {
  phrase();
  server.freeze();
  ASSERT_TRUE(playUntilTold());
  retryOnTheFrozenServer();
  const qint64 quit = quitTakesMs();
  server.thaw();
  EXPECT_LT(quit, kLongestQuitMs);
}

TEST_F(OnPulseAudio, AFrozenServerThatThawsPlaysAgain) {
  phrase();
  server.freeze();
  ASSERT_TRUE(playUntilTold());
  retryOnTheFrozenServer();
  server.thaw();
  ASSERT_GE(waitUntilBack(), 0) << "the sound never came back";
  // A thawed server first catches up on the time it lost; the output resting says its stream runs
  // as it should again.
  ASSERT_TRUE(QTest::qWaitFor([this] { return player->outputResting(); }, kToldWithinMs)) << "the output never rested";
  expectAHeldClarinetNote(holdA4());
  EXPECT_EQ(problems->count(), 1);
}

// PipeWire's PulseAudio service, as an application without a PipeWire output of its own meets it.
class OnPipeWiresPulseAudioService : public ThroughThePulseAudioProtocol<PipeWireServer> {};

TEST_F(OnPipeWiresPulseAudioService, ANoteSoundsAtItsPitch) { expectAHeldClarinetNote(holdA4()); }

// PipeWire through ZUMORI's own output, chosen first when a PipeWire server answers.
class OnPipeWire : public RecoveringPlayer {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PipeWireServer::kProgram);
    RecoveringPlayer::SetUp();
    ASSERT_TRUE(server.start()) << "PipeWire did not start";
    environment.set("PIPEWIRE_REMOTE", server.socket());
    environment.set("PULSE_SERVER", server.pulseAddress());  // there too, and not chosen
    startPlayer();
    ASSERT_THAT(player->outputDescription().toStdString(), StartsWith("pipewire"));
    player->setInstrument(kClarinet);
  }

  std::vector<float> holdA4() { return RecoveringPlayer::holdA4(server); }

  PipeWireServer server;
};

TEST_F(OnPipeWire, ANoteSoundsAtItsPitchThroughZumorisOwnOutput) { expectAHeldClarinetNote(holdA4()); }

// A 2.7 ms quantum leaves no time for waiting behind the rest of a busy machine.
TEST_F(OnPipeWire, RendersOnARealTimeThread) {
  if (!realTimeGranted()) {
    GTEST_SKIP() << "this system grants no real-time scheduling";
  }
  player->playNote(kA4, 100);  // the stream in the graph, rendering
  EXPECT_TRUE(QTest::qWaitFor([] { return realTimeThreads() >= 1; }, kToldWithinMs));
  player->playNote(kA4, 0);
}

TEST_F(OnPipeWire, LeavesTheGraphWhileNothingSoundsAndComesBackForTheNextNote) {
  const auto processorTime = [] {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  };
  const auto busyForASecond = [&] {
    const auto before = processorTime();
    std::this_thread::sleep_for(1s);
    return processorTime() - before;
  };
  ASSERT_TRUE(QTest::qWaitFor([this] { return player->outputResting(); }, kToldWithinMs)) << "the output never rested";
  // The quietest of a few seconds: at rest is what the process settles to, not a busy machine's blip.
  const auto resting = std::min({busyForASecond(), busyForASecond(), busyForASecond()});
  EXPECT_LT(resting, 10ms) << "more than 1 % of a core while nothing sounds: called for silence";
  expectAHeldClarinetNote(holdA4());
}

TEST_F(OnPipeWire, APipeWireThatRestartsPlaysAgainWithTheSameInstrument) {
  expectAHeldClarinetNote(holdA4());

  server.stop();  // as systemctl --user restart pipewire does first
  ASSERT_TRUE(playUntilTold()) << "the lost output was never reported";
  retriesGoOn();
  phrase();
  EXPECT_EQ(problems->count(), 1) << "told more than once";

  ASSERT_TRUE(server.start());
  const qint64 back = waitUntilBack();
  ASSERT_GE(back, 0) << "the sound never came back";
  EXPECT_LT(back, kBackWithinMs);
  expectAHeldClarinetNote(holdA4());
  EXPECT_EQ(problems->count(), 1);
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

// The stream asks the graph for a node latency of a small quantum; the null sink's graph runs at
// 1024 frames (21 ms) unless a node asks for less.
TEST_F(OnPipeWire, TheGraphRunsAtTheSmallQuantumTheStreamAsksFor) {
  const OutputAttempt& asked = kOutputs.front();
  ASSERT_EQ(asked.driver, AudioDriver::PipeWire);
  expectAHeldClarinetNote(holdA4());
  // The periods the held note was rendered in, up to the last before the stream rested.
  const auto latency = player->outputLatencyMs();
  ASSERT_TRUE(latency.has_value()) << "no period was rendered";
  const double oneQuantumMs = 1000.0 * asked.periodSize / kRate;
  std::printf("quantum granted: %.2f ms, %.0f frames\n", *latency, *latency * kRate / 1000.0);
  EXPECT_NEAR(*latency, oneQuantumMs, 0.01);
}

// The server killed while a note sounds, as a crash, or an update that replaces it, does: the
// player is told once, the stream is closed and looked for again quietly, and quitting stays
// bounded.
TEST_F(OnPipeWire, AServerKilledWhileANoteSoundsIsToldOnce) {
  const auto sounding = server.record(kHeld, [this] { player->playNote(kHeldThrough, 100); });
  ASSERT_GT(listening::rms(sounding), kNoNote) << "the note held never sounded";

  server.kill();
  ASSERT_NO_FATAL_FAILURE(expectTheLossToldOnce());
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

class OnJack : public RecoveringPlayer {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED("jackd");
    RecoveringPlayer::SetUp();
    // Before any JACK client opens: libjack 0.126 holds on to the first server it was pointed at.
    environment.set("JACK_DEFAULT_SERVER", server.name());
    ASSERT_TRUE(server.start()) << "jackd did not start";
    startPlayer();
    ASSERT_THAT(player->outputDescription().toStdString(), StartsWith("jack"));
    player->setInstrument(kClarinet);
  }

  std::vector<float> holdA4() {
    JackEar ear;
    EXPECT_TRUE(ear.listenTo("zumori:")) << "ZUMORI has no JACK output";
    ear.take();
    player->playNote(kA4, 100);
    QTest::qWait(static_cast<int>(kHeld.count()));
    player->playNote(kA4, 0);
    return ear.take();
  }

  JackServer server;
};

TEST_F(OnJack, AJackServerThatStopsAndStartsPlaysAgainWithTheSameInstrument) {
  expectAHeldClarinetNote(holdA4());

  server.stop();
  ASSERT_TRUE(playUntilTold()) << "the lost output was never reported";
  retriesGoOn();
  phrase();
  EXPECT_EQ(problems->count(), 1) << "told more than once";

  ASSERT_TRUE(server.start());
  const qint64 back = waitUntilBack();
  ASSERT_GE(back, 0) << "the sound never came back";
  EXPECT_LT(back, kBackWithinMs);
  EXPECT_THAT(backs->at(0).at(0).toString().toStdString(), HasSubstr("JACK"));
  expectAHeldClarinetNote(holdA4());
  EXPECT_EQ(problems->count(), 1);
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

TEST_F(OnJack, QuittingWhileTheServerIsGoneIsBounded) {
  server.stop();
  ASSERT_TRUE(playUntilTold());
  retriesGoOn();
  EXPECT_LT(quitTakesMs(), kLongestQuitMs);
}

}  // namespace

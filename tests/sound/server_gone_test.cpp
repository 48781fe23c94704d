// An output hears from its own connection that its sound server went away, at rest, with no note
// played: PulseAudio, PipeWire and JACK servers of the test's own, each killed or stopped under an
// output ZUMORI opened as the player does. Closing the output while its server runs is no loss.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/output_stream.h"
#include "sound/output_table.h"
#include "sound/sound_engine.h"
#include "sound/sound_servers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The server's word comes at once; this only bounds a busy machine.
constexpr int kGoneToldWithinMs = 3'000;
constexpr int kRestsWithinMs = 5'000;
constexpr auto kGoneClosesWithin = 500ms;

struct PulseAudioCase {
  static constexpr const char* kProgram = PulseServer::kProgram;
  static constexpr AudioDriver kDriver = AudioDriver::PulseAudio;
  void pointAt(ScopedEnvironment& environment) { environment.set("PULSE_SERVER", server.pulseAddress()); }
  void takeAway() { server.kill(); }  // as a crash, or a restart, does
  PulseServer server;
};

struct PipeWireCase {
  static constexpr const char* kProgram = PipeWireServer::kProgram;
  static constexpr AudioDriver kDriver = AudioDriver::PipeWire;
  void pointAt(ScopedEnvironment& environment) { environment.set("PIPEWIRE_REMOTE", server.socket()); }
  void takeAway() { server.kill(); }
  PipeWireServer server;
};

struct JackCase {
  static constexpr const char* kProgram = "jackd";
  static constexpr AudioDriver kDriver = AudioDriver::Jack;
  // Before any JACK client opens: libjack 0.126 holds on to the first server it was pointed at.
  void pointAt(ScopedEnvironment& environment) { environment.set("JACK_DEFAULT_SERVER", server.name()); }
  void takeAway() { server.stop(); }  // as its user, or a session restarting it, does
  JackServer server;
};

template <typename Case>
class AnOutputsServer : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(Case::kProgram);
    ASSERT_TRUE(dir_.isValid());
    // As on the keeper's thread, for the sound libraries' threads started from here: a server that
    // goes away closes its socket under them, and writing to it must fail, not end the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &maskBefore_);
    // Only the server under test answers.
    environment.set("PULSE_SERVER", "unix:" + dir_.filePath("no-pulseaudio").toStdString());
    environment.set("PIPEWIRE_REMOTE", dir_.filePath("no-pipewire").toStdString());
    environment.set("JACK_DEFAULT_SERVER", "zumori-test-no-server");
    serverCase.pointAt(environment);
    ASSERT_TRUE(serverCase.server.start()) << Case::kProgram << " did not start";
    output = OutputStream::open(engine, outputsFor(Case::kDriver).front(), FluidLog::Errors::Hidden, {},
                                [told = told] { ++*told; });
    ASSERT_NE(output, nullptr) << "no output on the test's server";
    // Nothing is played: the output rests, as it does while the player is idle.
    ASSERT_TRUE(QTest::qWaitFor([this] { return output->resting(); }, kRestsWithinMs)) << "the output never rested";
  }

  void TearDown() override {
    OutputStream::closeWithin(std::move(output), kGoneClosesWithin);
    pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
  }

  sigset_t maskBefore_{};
  QTemporaryDir dir_;
  ScopedEnvironment environment;
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  Case serverCase;
  std::shared_ptr<SoundEngine> engine = std::make_shared<SoundEngine>();
  // Shared with the output, which may close on a thread of its own after the test.
  std::shared_ptr<std::atomic<int>> told = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<OutputStream> output;
};

using Cases = ::testing::Types<PulseAudioCase, PipeWireCase, JackCase>;
TYPED_TEST_SUITE(AnOutputsServer, Cases);

TYPED_TEST(AnOutputsServer, GoingAwayAtRestIsToldOnceWithoutANote) {
  EXPECT_FALSE(this->output->serverGone());
  this->serverCase.takeAway();
  EXPECT_TRUE(QTest::qWaitFor([this] { return *this->told > 0; }, kGoneToldWithinMs)) << "the output was never told";
  EXPECT_TRUE(this->output->serverGone());
  EXPECT_TRUE(OutputStream::closeWithin(std::move(this->output), kGoneClosesWithin));
  EXPECT_EQ(*this->told, 1);
}

TYPED_TEST(AnOutputsServer, ClosingWhileTheServerRunsIsNoLoss) {
  EXPECT_TRUE(OutputStream::closeWithin(std::move(this->output), kGoneClosesWithin));
  EXPECT_EQ(*this->told, 0) << "an output closed by ZUMORI was told its server went away";
}

}  // namespace

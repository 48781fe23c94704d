// ZUMORI's own PipeWire output, opened as the player opens it, against a PipeWire of the test's own:
// with no server to answer it is no output at once, and a stream whose server was killed under it
// while a note sounded closes at once; one that nothing links is no output, and quitting while it
// waits for that link is bounded.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/output_stream.h"
#include "sound/output_table.h"
#include "sound/played_notes.h"
#include "sound/sound_engine.h"
#include "sound/sound_servers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// No answer is known at once: a player waits for nothing when no PipeWire runs.
constexpr auto kFailsWithin = 1s;
// A stream that nothing links is given up on after two seconds, and a busy machine's second more.
constexpr auto kUnlinkedFailsWithin = 3s;
// The thread the keeper closes a lost stream on is not waited for any longer than this.
constexpr auto kClosesWithin = 500ms;
constexpr int kRendersWithinMs = 10'000;
constexpr int kPollMs = 20;

std::unique_ptr<OutputStream> openPipeWire(const std::shared_ptr<SoundEngine>& engine) {
  const OutputAttempt& row = kOutputs.front();
  EXPECT_EQ(row.driver, AudioDriver::PipeWire);
  return OutputStream::open(engine, row, FluidLog::Errors::Hidden, [] {});
}

class ZumorisPipeWireStream : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    environment.set("PIPEWIRE_REMOTE", dir_.filePath("no-pipewire").toStdString());
  }

  // A PipeWire of the test's own, where the stream looks for one; the test is skipped where
  // PipeWire is not installed.
  void startPipeWire() {
    SKIP_UNLESS_INSTALLED(PipeWireServer::kProgram);
    ASSERT_TRUE(server.start()) << "PipeWire did not start";
    environment.set("PIPEWIRE_REMOTE", server.socket());
  }

  // Whether ZUMORI's stream is one of the server's nodes, as PipeWire's own tool lists them.
  static bool streamInTheGraph() {
    QProcess listing;  // pointed at the server as the player is, by PIPEWIRE_REMOTE
    listing.start(QStringLiteral("pw-cli"), {QStringLiteral("ls"), QStringLiteral("Node")});
    return listing.waitForFinished(kRendersWithinMs) && listing.readAllStandardOutput().contains("\"zumori\"");
  }

  QTemporaryDir dir_;
  ScopedEnvironment environment;
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  std::shared_ptr<SoundEngine> engine = std::make_shared<SoundEngine>();
  PipeWireServer server;  // started by the tests that call startPipeWire()
};

TEST_F(ZumorisPipeWireStream, WithNoServerIsNoOutputAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(openPipeWire(engine), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kFailsWithin);
}

TEST_F(ZumorisPipeWireStream, ClosesAtOnceAfterItsServerWasKilledWhileANoteSounded) {
  startPipeWire();
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  ASSERT_EQ(engine->synth.loadSoundFont(defaultSoundFont().toUtf8().constData()), SoundFontLoad::Loaded);
  engine->synth.selectProgram(kClarinet);
  std::unique_ptr<OutputStream> output = openPipeWire(engine);
  ASSERT_NE(output, nullptr) << "no stream on the test's PipeWire";

  engine->synth.noteOn(kA4, 100);
  engine->notes.started();
  // Taken once the server came back for the period after the note's first.
  for (int waited = 0; waited < kRendersWithinMs && output->notesTaken() == 0; waited += kPollMs) {
    QTest::qWait(kPollMs);
  }
  ASSERT_EQ(output->notesTaken(), 1U) << "the stream never rendered the note";

  server.kill();
  const auto closing = std::chrono::steady_clock::now();
  EXPECT_TRUE(OutputStream::closeWithin(std::move(output), kClosesWithin)) << "the stream did not close";
  EXPECT_LT(std::chrono::steady_clock::now() - closing, kClosesWithin);
}

// A server whose session manager is gone takes the stream in, but nothing ever links it to a
// device: it is no output, rather than one that takes notes in and never plays them.
TEST_F(ZumorisPipeWireStream, ThatNothingLinksIsNoOutput) {
  startPipeWire();
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  server.stopSessionManager();

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(openPipeWire(engine), nullptr) << "a stream nothing links counted as an output";
  EXPECT_LT(std::chrono::steady_clock::now() - started, kUnlinkedFailsWithin);
}

// Quitting while the stream waits for its link (up to two seconds) is as quick as in any other state.
TEST_F(ZumorisPipeWireStream, QuittingWhileItWaitsForItsLinkIsBounded) {
  startPipeWire();
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  server.stopSessionManager();
  auto player = std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PipeWire});
  // The stream is in the graph, the output is being opened, and it waits for a link.
  ASSERT_TRUE(QTest::qWaitFor([] { return streamInTheGraph(); }, kRendersWithinMs)) << "no stream was made";
  ASSERT_EQ(player->outputDescription(), "none");

  const auto quitting = std::chrono::steady_clock::now();
  player.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, kClosesWithin);
}

}  // namespace

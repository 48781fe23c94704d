// ZUMORI's own PulseAudio stream against a server of the test's own (PulseAudio, and PipeWire's
// PulseAudio service): a note that comes just as the stream pauses at rest is rendered at once, not
// left waiting for the next note.
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/output_table.h"
#include "sound/pulseaudio_stream.h"
#include "sound/resting_render.h"
#include "sound/sound_servers.h"
#include "sound/synthesiser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The stream rests a tenth of a second after the last note; each try waits for that.
constexpr int kTries = 10;
constexpr auto kRestsWithin = 2s;
constexpr auto kTakenWithin = 500ms;

template <typename Condition>
bool within(std::chrono::steady_clock::duration limit, Condition condition) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

template <typename Server>
class ZumorisPulseAudioStream : public ::testing::Test {};

// PulseAudio itself, and PipeWire's PulseAudio service as a PipeWire desktop runs it.
using Servers = ::testing::Types<PulseServer, PipeWireServer>;
TYPED_TEST_SUITE(ZumorisPulseAudioStream, Servers);

TYPED_TEST(ZumorisPulseAudioStream, ANoteThatComesAsTheStreamPausesIsPlayed) {
  SKIP_UNLESS_INSTALLED(TypeParam::kProgram);
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  TypeParam server;
  ASSERT_TRUE(server.start()) << TypeParam::kProgram << " did not start";
  ScopedEnvironment environment;
  environment.set("PULSE_SERVER", server.pulseAddress());
  Synthesiser synth;
  NoteCount notes;
  RestingRender render(synth, notes, Feeding::ServerRequests);
  const int frames = outputsFor(AudioDriver::PulseAudio).front().periodSize;
  const std::unique_ptr<PulseAudioStream> stream = PulseAudioStream::open(render, notes, frames, "", [] {});
  ASSERT_NE(stream, nullptr) << "no stream on the test's server";

  // An ear on the sink, as in every test that listens: without a recorder on its monitor, the test's
  // null sink came back for more about once a second.
  server.record(0ms, [&] {
    for (int tried = 0; tried < kTries; ++tried) {
      // Watched closely: the stream pauses within microseconds of the render that found it at rest,
      // and the server's answer to the pause is what the note must not wait for.
      if (!within(kRestsWithin, [&render] { return render.resting(); })) {
        ADD_FAILURE() << "the stream never rested before note " << tried + 1;
        return;
      }
      notes.started();
      if (!within(kTakenWithin, [&] { return render.notesTaken() == notes.value(); })) {
        ADD_FAILURE() << "note " << tried + 1 << ", started as the stream paused, was never rendered";
        return;
      }
    }
  });
}

}  // namespace

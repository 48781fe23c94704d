// ZUMORI's JACK clients on several threads at once, with no JACK server: the MIDI ports (on the
// window's thread at start) and the audio output trying JACK again (on its own thread) once left a
// thread waiting for ever inside JACK's library, and ZUMORI with it, deaf to Ctrl+Q.
#include "midi/midi_system.h"
#include "sound/output_stream.h"
#include "sound/output_table.h"
#include "sound/sound_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kTries = 300;
constexpr auto kPatience = 20s;

TEST(JackClients, OpenedOnSeveralThreadsAtOnceWithNoServerEachGiveUpAndReturn) {
  // A server name nobody runs, and none started for us.
  const std::string nobody = "zumori-test-nobody-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", nobody.c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const auto engine = std::make_shared<SoundEngine>();
  const OutputAttempt& jack = *std::find_if(kOutputs.begin(), kOutputs.end(), [](const OutputAttempt& row) {
    return std::strcmp(driverName(row), "jack") == 0;
  });

  std::atomic<int> finished = 0;
  std::atomic<int> midiOpened = 0;
  std::atomic<int> outputsOpened = 0;
  std::thread midi([&] {
    for (int i = 0; i < kTries; ++i) {
      try {
        openJackMidi([](std::span<const std::uint8_t>) {});
        ++midiOpened;
      } catch (const MidiUnavailable&) {
      }
    }
    ++finished;
  });
  std::thread output([&] {
    for (int i = 0; i < kTries; ++i) {
      if (OutputStream::open(engine, jack, FluidLog::Errors::Hidden, {}) != nullptr) {
        ++outputsOpened;
      }
    }
    ++finished;
  });

  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (finished < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (finished < 2) {
    // The stuck thread can never be joined: say so and end here rather than at the suite's time-out.
    ADD_FAILURE() << "a thread opening a JACK client was still inside JACK's library after "
                  << kPatience.count() << " s";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  midi.join();
  output.join();
  EXPECT_EQ(midiOpened, 0);
  EXPECT_EQ(outputsOpened, 0);
}

}  // namespace

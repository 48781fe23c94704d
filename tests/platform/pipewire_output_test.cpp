// PipeWireOutput against a private PipeWire (tests/end_to_end/with_pipewire.sh starts it): a tone
// rendered through it is heard on the default sink's monitor at its pitch, the stream gets the
// small quantum it asks for, rests when the callback renders silence, wakes again, and notices
// the server dying.
#include "platform/pipewire_output.h"
#include "recorded_sound.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr double kConcertA = 440.0;
constexpr float kToneLevel = 0.5F;
constexpr std::int64_t kToneFrames = kRate / 2;  // half a second
constexpr double kQuarterSemitone = 1.0145453349375237;  // 2^(1/48)

// A sine that sounds for a number of frames after each start, then renders silence.
class Tone {
public:
  void start(std::int64_t frames) { framesLeft_ = frames; }
  RenderCallback callback() {
    return [this](float* left, float* right, int frames) {
      for (int frame = 0; frame < frames; ++frame) {
        float sample = 0.0F;
        if (framesLeft_.load(std::memory_order_relaxed) > 0) {
          sample = kToneLevel * static_cast<float>(std::sin(phase_));
          phase_ += 2 * std::numbers::pi * kConcertA / kRate;
          framesLeft_.fetch_sub(1, std::memory_order_relaxed);
        }
        left[frame] = sample;
        right[frame] = sample;
      }
    };
  }

private:
  std::atomic<std::int64_t> framesLeft_{0};
  double phase_ = 0.0;
};

double processorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Waits up to a second for a condition.
template <typename Condition>
bool within(Condition condition, std::chrono::milliseconds limit = 1000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class PipeWireOutputTest : public ::testing::Test {
protected:
  Tone tone;
};

TEST_F(PipeWireOutputTest, ATonePlaysAtItsPitchOnTheDefaultSink) {
  PipeWireOutput output(tone.callback());
  const char* monitor = std::getenv("ZUMORI_TEST_MONITOR");
  Recording recording(monitor != nullptr ? monitor : "@DEFAULT_MONITOR@", kRate, 1.5);
  std::this_thread::sleep_for(300ms);  // the recorder connects
  tone.start(kToneFrames);
  output.wake();
  const std::vector<float> heard = recording.samples();
  ASSERT_GT(heard.size(), static_cast<std::size_t>(kRate));
  EXPECT_NEAR(peakOf(heard), kToneLevel, 0.05);
  // Within a quarter of a semitone: a note a semitone off, or an octave, fails.
  EXPECT_NEAR(pitchOf(heard, kRate), kConcertA, kConcertA * (kQuarterSemitone - 1));
  std::printf("pitch heard %.1f Hz; dropouts while the tone played: %d\n", pitchOf(heard, kRate), dropouts(heard));
}

TEST_F(PipeWireOutputTest, GetsTheSmallQuantumItAsksFor) {
  const PipeWireSettings settings;
  PipeWireOutput output(tone.callback(), settings);
  tone.start(kToneFrames);
  output.wake();
  ASSERT_TRUE(within([&] { return output.cycles() > 10; }));
  EXPECT_EQ(output.quantum(), settings.latencyFrames);
  const std::int64_t latency = output.latencyFrames();
  std::printf("quantum %d frames; reported latency %lld frames (%.2f ms)\n", output.quantum(),
              static_cast<long long>(latency), 1000.0 * static_cast<double>(latency) / kRate);
  EXPECT_GE(latency, settings.latencyFrames);
  EXPECT_LE(latency, 4 * settings.latencyFrames);
}

TEST_F(PipeWireOutputTest, RestsAfterSilenceAndWakesForTheNextNote) {
  PipeWireOutput output(tone.callback());
  EXPECT_TRUE(output.resting());
  EXPECT_EQ(output.cycles(), 0U);

  tone.start(kRate / 10);
  output.wake();
  EXPECT_FALSE(output.resting());
  // A tenth of a second of tone, a tenth of silence, then it rests and renders no more.
  ASSERT_TRUE(within([&] { return output.resting(); }));
  std::this_thread::sleep_for(50ms);
  const std::uint64_t atRest = output.cycles();
  const double processorBefore = processorSeconds();
  std::this_thread::sleep_for(1s);
  const double processorAtRest = processorSeconds() - processorBefore;
  EXPECT_EQ(output.cycles(), atRest);
  std::printf("processor at rest: %.2f %% of one core\n", 100 * processorAtRest);
  EXPECT_LT(processorAtRest, 0.01);

  tone.start(kRate / 10);
  output.wake();
  EXPECT_TRUE(within([&] { return output.cycles() > atRest; }));
  EXPECT_TRUE(within([&] { return output.resting(); }));
  EXPECT_FALSE(output.failed());
}

// The output of a shell command, for the PulseAudio service's own view of the streams.
std::string outputOf(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char block[256];
    while (std::fgets(block, sizeof(block), pipe) != nullptr) {
      output += block;
    }
    pclose(pipe);
  }
  return output;
}

// The sink ZUMORI's stream plays on, by the PulseAudio service's index ("" when no stream).
std::string sinkOfOurStream() {
  return outputOf("pactl list short sink-inputs | awk '{ print $2 }' | head -n 1 | tr -d '\\n'");
}

TEST_F(PipeWireOutputTest, FollowsTheDesktopsDefaultOutput) {
  const char* other = std::getenv("ZUMORI_TEST_OTHER_SINK");
  if (other == nullptr) {
    GTEST_SKIP() << "no second sink to switch to";
  }
  const std::string before = outputOf("pactl get-default-sink | tr -d '\\n'");
  const std::string otherIndex =
      outputOf(std::string("pactl list short sinks | awk '$2 == \"") + other + "\" { printf $1 }'");
  PipeWireOutput output(tone.callback());
  tone.start(10 * kRate);
  output.wake();
  ASSERT_TRUE(within([] { return !sinkOfOurStream().empty(); }));
  ASSERT_NE(sinkOfOurStream(), otherIndex);
  ASSERT_EQ(std::system((std::string("pactl set-default-sink ") + other).c_str()), 0);
  EXPECT_TRUE(within([&] { return sinkOfOurStream() == otherIndex; }, 2000ms)) << "still on " << sinkOfOurStream();
  std::system(("pactl set-default-sink " + before).c_str());
}

TEST_F(PipeWireOutputTest, NoServerThrowsAtOnce) {
  ScopedEnvironment environment;
  environment.set("PIPEWIRE_REMOTE", "zumori-no-such-server");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(PipeWireOutput output(tone.callback()), PipeWireUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// The server killed while a note sounds, as a desktop update or `systemctl --user restart
// pipewire` does: run alone, as it ends the server the other tests play through.
TEST(PipeWireServerDies, TheOutputSaysSoAndClosesAtOnce) {
  const char* server = std::getenv("ZUMORI_TEST_PIPEWIRE_PID");
  if (server == nullptr) {
    GTEST_SKIP() << "no PipeWire of this test's own to stop";
  }
  Tone tone;
  auto output = std::make_unique<PipeWireOutput>(tone.callback());
  tone.start(10 * kRate);
  output->wake();
  ASSERT_TRUE(within([&] { return output->cycles() > 10; }));
  ASSERT_EQ(kill(std::atoi(server), SIGKILL), 0);
  EXPECT_TRUE(within([&] { return output->failed(); }));
  const std::uint64_t atFailure = output->cycles();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(output->cycles(), atFailure);
  output->wake();  // a note played after the loss does nothing, and does not block
  const auto closing = std::chrono::steady_clock::now();
  output.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 500ms);
}

}  // namespace

// One output's render: it rests while nothing sounds, wakes for the next note, and counts a note
// as taken only when the output comes back for the period after it.
#include "sound/fluid_player.h"
#include "sound/resting_render.h"
#include "sound/sound_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kPeriod = 256;
constexpr float kSilence = 1.0f / 65536;
constexpr int kLongestTail = 10 * Synthesiser::kSampleRate / kPeriod;  // periods: ten seconds of reverb at most

class Render : public ::testing::TestWithParam<Feeding> {
protected:
  static void SetUpTestSuite() {
    engine = std::make_shared<SoundEngine>();
    ASSERT_EQ(engine->synth.loadSoundFont(defaultSoundFont().toLocal8Bit().constData()),
              SoundFontLoad::Loaded);
    engine->synth.selectProgram(1);
  }
  static void TearDownTestSuite() { engine.reset(); }
  void TearDown() override { engine->synth.allSoundsOff(); }

  // One period; its loudest sample.
  float period(RestingRender& render) {
    std::array<float*, 2> out = {left.data(), right.data()};
    render.render(kPeriod, 0, nullptr, static_cast<int>(out.size()), out.data());
    return *std::ranges::max_element(left, {}, [](float sample) { return std::abs(sample); });
  }
  // Renders until the next period would rest: the last notes' tails have died away, and then the
  // silence the render waits for before resting has passed.
  void rest(RestingRender& render) {
    int silentFrames = 0;
    for (int i = 0; i < kLongestTail && silentFrames < RestingRender::kSilentFramesBeforeResting; ++i) {
      silentFrames = std::abs(period(render)) < kSilence ? silentFrames + kPeriod : 0;
    }
    ASSERT_GE(silentFrames, RestingRender::kSilentFramesBeforeResting) << "the synthesiser never fell silent";
  }
  void play(int note) {
    engine->synth.noteOn(note, 100);
    engine->notes.started();
  }

  static std::shared_ptr<SoundEngine> engine;
  std::vector<float> left = std::vector<float>(kPeriod), right = std::vector<float>(kPeriod);
};

std::shared_ptr<SoundEngine> Render::engine;

TEST_P(Render, ANoteAfterRestingIsHeardInItsFirstPeriod) {
  RestingRender render(engine->synth, engine->notes, GetParam());
  rest(render);
  play(69);
  EXPECT_GT(std::abs(period(render)), 1e-3f);
}

// While a note rings the output keeps rendering, and a new note is in the very next period, not
// queued behind more sound: it is heard as soon as after silence, give or take that period.
TEST_P(Render, ANoteWhileAnotherRingsIsHeardInTheNextPeriod) {
  constexpr int kSoft = 20;
  constexpr float kLouderBy = 4;
  RestingRender render(engine->synth, engine->notes, GetParam());
  engine->synth.noteOn(48, kSoft);
  engine->notes.started();
  float ringing = 0;
  for (int i = 0; i < 4; ++i) {
    ringing = std::max(ringing, std::abs(period(render)));
  }
  ASSERT_GT(ringing, kSilence) << "the first note does not ring";
  play(69);
  EXPECT_GT(std::abs(period(render)), kLouderBy * ringing);
}

TEST_P(Render, ANoteCountsAsTakenOnlyWhenTheOutputComesBackForMore) {
  RestingRender render(engine->synth, engine->notes, GetParam());
  period(render);
  const std::uint32_t before = engine->notes.value();
  EXPECT_EQ(render.notesTaken(), before);
  play(60);
  period(render);  // rendered, but not yet known to be written
  EXPECT_EQ(render.notesTaken(), before);
  period(render);
  EXPECT_EQ(render.notesTaken(), before + 1);
}

TEST_P(Render, AStoppedRenderIsSilentWhateverIsPlayed) {
  RestingRender render(engine->synth, engine->notes, GetParam());
  render.stop();
  play(60);
  EXPECT_EQ(period(render), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Feedings, Render,
                         ::testing::Values(Feeding::OwnThread, Feeding::ServerClock, Feeding::ServerRequests),
                         [](const auto& info) {
                           switch (info.param) {
                             case Feeding::OwnThread:
                               return "OwnThread";
                             case Feeding::ServerClock:
                               return "ServerClock";
                             case Feeding::ServerRequests:
                               break;
                           }
                           return "ServerRequests";
                         });

class RestingOnItsOwnThread : public Render {};

TEST_F(RestingOnItsOwnThread, WaitsWhileNothingSoundsUntilANoteOrItsStop) {
  for (const bool stopIt : {false, true}) {
    RestingRender render(engine->synth, engine->notes, Feeding::OwnThread);
    rest(render);
    auto next = std::async(std::launch::async, [&] { return period(render); });
    EXPECT_EQ(next.wait_for(200ms), std::future_status::timeout) << "a silent output kept rendering";
    EXPECT_TRUE(render.resting()) << "waiting, and not told it rests";
    stopIt ? render.stop() : play(64);
    ASSERT_EQ(next.wait_for(2s), std::future_status::ready) << "the render did not wake";
    EXPECT_EQ(next.get() > 1e-3f, !stopIt);
    EXPECT_EQ(render.resting(), stopIt);
    engine->synth.allSoundsOff();
  }
}

TEST_F(RestingOnItsOwnThread, AServersCallbackAtRestGetsSilenceAtOnce) {
  RestingRender render(engine->synth, engine->notes, Feeding::ServerClock);
  rest(render);
  auto next = std::async(std::launch::async, [&] { return period(render); });
  ASSERT_EQ(next.wait_for(1s), std::future_status::ready) << "the server's callback waited";
  EXPECT_EQ(next.get(), 0.0f);
}

// A device that ran dry between two periods while notes sounded: the thread that feeds it came back
// too late. Enough of them, and the output asks for a larger buffer; a server that calls on its own
// clock is never late by our doing, and renders that come back at once never ask.
TEST_F(RestingOnItsOwnThread, ComingBackAfterTheDeviceRanDryAsksForALargerBuffer) {
  constexpr auto kDry = std::chrono::microseconds(1'000'000LL * kPeriod * (RestingRender::kPeriodsBeforeDry + 2) /
                                                  Synthesiser::kSampleRate);
  struct Case {
    Feeding feeding;
    bool late;
    bool asks;
  };
  for (const Case& c : {Case{Feeding::OwnThread, true, true}, Case{Feeding::ServerClock, true, false},
                        Case{Feeding::OwnThread, false, false}}) {
    int asked = 0;
    RestingRender render(engine->synth, engine->notes, c.feeding, [&asked] { ++asked; });
    play(60);
    for (int i = 0; i <= RestingRender::kLateRendersBeforeFallback; ++i) {
      ASSERT_GT(std::abs(period(render)), kSilence) << "the note stopped sounding";
      if (c.late) {
        std::this_thread::sleep_for(kDry);
      }
    }
    EXPECT_EQ(asked, c.asks ? 1 : 0) << (c.feeding == Feeding::OwnThread ? "own thread" : "server's clock")
                                     << (c.late ? ", late" : ", at once");
    engine->synth.allSoundsOff();
  }
}

// An output fed in pieces of the buffer its server holds says when that buffer ran dry. Enough of
// those while notes sound, and the output asks for a larger buffer, once; run dry in the silence
// before the output rests, no loss.
TEST_F(RestingOnItsOwnThread, RunningDryWhileNotesSoundedAsksForALargerBuffer) {
  for (const bool sounding : {true, false}) {
    int asked = 0;
    RestingRender render(engine->synth, engine->notes, Feeding::ServerRequests, [&asked] { ++asked; });
    play(60);
    ASSERT_GT(std::abs(period(render)), kSilence);
    if (!sounding) {
      engine->synth.allSoundsOff();
      rest(render);
    }
    for (int i = 0; i <= RestingRender::kLateRendersBeforeFallback; ++i) {
      render.ranDry();
    }
    EXPECT_EQ(asked, sounding ? 1 : 0) << (sounding ? "while sounding" : "in silence");
    engine->synth.allSoundsOff();
  }
}

// The desktop busy for a moment now and then makes an output run dry as well: spread thinly, such
// runs keep the small buffer and its short wait; as many close together ask for the larger one.
TEST_F(RestingOnItsOwnThread, RunningDryNowAndThenKeepsTheSmallBuffer) {
  constexpr int kLate = RestingRender::kLateRendersBeforeFallback;
  constexpr auto kWithin = 100ms;
  int asked = 0;
  RestingRender render(engine->synth, engine->notes, Feeding::ServerRequests, [&asked] { ++asked; }, kWithin);
  play(60);
  ASSERT_GT(std::abs(period(render)), kSilence);
  // Any kLate of them in a row span kLate - 1 gaps, longer together than kWithin.
  for (int i = 0; i < 3 * kLate; ++i) {
    render.ranDry();
    std::this_thread::sleep_for(kWithin / (kLate - 2));
  }
  EXPECT_EQ(asked, 0) << "runs dry spread over " << 3 * kLate << " stretches asked for a larger buffer";
  for (int i = 0; i < kLate; ++i) {
    render.ranDry();
  }
  EXPECT_EQ(asked, 1) << "runs dry close together did not ask";
  engine->synth.allSoundsOff();
}

}  // namespace

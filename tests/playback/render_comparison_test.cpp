// The file played back on the live synthesiser against FluidSynth's own rendering of the same file
// (fluidsynth -F): the same onsets and the same pitches, through a tempo change.
#include "midi_bytes_for_tests.h"
#include "playback/midi_reader.h"
#include "playback/song_bytes.h"
#include "playback/song_player.h"
#include "sound/fluid_player.h"
#include "sound/tiny_soundfont.h"
#include "take/take_support.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <variant>

using namespace std::chrono_literals;

namespace {

// Where the sound starts, in seconds, from the first: each time the level climbs past a third of
// the loudest after having fallen below a tenth of it.
std::vector<double> onsets(const std::vector<float>& left, int rate) {
  const std::size_t window = std::size_t(rate) / 200;  // 5 ms
  std::vector<double> level;
  for (std::size_t at = 0; at + window <= left.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) {
      sum += double(left[i]) * left[i];
    }
    level.push_back(std::sqrt(sum / double(window)));
  }
  const double loudest = level.empty() ? 0 : *std::ranges::max_element(level);
  std::vector<double> found;
  bool quiet = true;
  for (std::size_t i = 0; i < level.size(); ++i) {
    if (quiet && level[i] > loudest / 3) {
      found.push_back(double(i) * double(window) / rate);
      quiet = false;
    } else if (level[i] < loudest / 10) {
      quiet = true;
    }
  }
  return found;
}

TEST(RenderingAFileBack, SoundsWithTheOnsetsAndPitchesOfFluidSynthsOwnRendering) {
  const QString fluidsynth = QStandardPaths::findExecutable("fluidsynth");
  if (fluidsynth.isEmpty()) {
    GTEST_SKIP() << "the fluidsynth program is not installed (package fluidsynth)";
  }
  QTemporaryDir folder;
  const QString font = folder.filePath("tiny.sf2");
  QFile fontFile(font);
  ASSERT_TRUE(fontFile.open(QIODevice::WriteOnly));
  fontFile.write(tinySoundFont("tiny", {1}));
  fontFile.close();
  // Three notes, the last after a change from 120 to 60 beats a minute: at 0, 0.5 and 1 s.
  const Bytes fixture =
      midiFile(1, 480,
               {TrackText{}.tempo(0, 500'000).tempo(480, 1'000'000).end(),
                TrackText{}.at(0, {0x90, 60, 110}).at(96, {0x80, 60, 0}).at(384, {0x90, 67, 110})
                    .at(96, {0x80, 67, 0}).at(144, {0x90, 72, 110}).at(96, {0x80, 72, 0}).end()});
  const QString path = folder.filePath("fixture.mid");
  QFile midi(path);
  ASSERT_TRUE(midi.open(QIODevice::WriteOnly));
  midi.write(reinterpret_cast<const char*>(fixture.data()), qint64(fixture.size()));
  midi.close();

  const QString reference = folder.filePath("reference.wav");
  QProcess render;
  render.start(fluidsynth, {"-ni", "-q", "-r", "48000", "-T", "wav", "-F", reference, font, path});
  ASSERT_TRUE(render.waitForFinished(60'000));
  const Audio theirs = readAudio(reference);
  ASSERT_GT(theirs.rate, 0);

  // Ours: the file read and played as an opened file is, on the live synthesiser, timed by the
  // samples rendered so that the render may take its time (a sanitizer build renders slowly). The
  // synthesiser renders every period, silences included: an output's rest would stop that clock.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  FluidPlayer fluid(AudioOutput::None, font);
  ASSERT_TRUE(fluid.waitUntilReady(10s));
  const ReadSong read = readMidiFile(fixture);
  ASSERT_TRUE(std::holds_alternative<Song>(read));
  const Song& song = std::get<Song>(read);
  SongPlayer player(fluid.engine(), SongClock::Samples);
  player.start(songMidiBytes(song), homeOfChannelZero(song), Repeat::Once, 1.0);
  constexpr int kPeriod = 480;  // 10 ms
  std::vector<float> ours;
  std::vector<float> left(kPeriod), right(kPeriod);
  for (int period = 0; period < 180; ++period) {
    fluid_synth_write_float(fluid.engine()->synth.handle(), kPeriod, left.data(), 0, 1, right.data(), 0, 1);
    ours.insert(ours.end(), left.begin(), left.end());
  }

  const std::vector<double> theirOnsets = onsets(theirs.left, theirs.rate);
  const std::vector<double> ourOnsets = onsets(ours, FluidPlayer::kSampleRate);
  ASSERT_EQ(theirOnsets.size(), 3u);
  ASSERT_EQ(ourOnsets.size(), 3u);
  Audio mine;
  mine.rate = FluidPlayer::kSampleRate;
  mine.left = ours;
  for (std::size_t i = 0; i < 3; ++i) {
    // Onsets are found to the 5 ms window.
    EXPECT_NEAR(ourOnsets[i] - ourOnsets[0], theirOnsets[i] - theirOnsets[0], 0.010) << "note " << i;
    const double theirPitch = theirs.frequency(theirOnsets[i] + 0.03, 0.05);
    const double ourPitch = mine.frequency(ourOnsets[i] + 0.03, 0.05);
    EXPECT_NEAR(ourPitch / theirPitch, 1.0, 0.02) << "note " << i << ": " << ourPitch << " Hz against " << theirPitch;
  }
}

}  // namespace

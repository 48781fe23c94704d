// A take rendered to audio offline: heard at its pitch, ringing on past its last note-off until the
// release has died, sounding as the live instrument does, and never leaving half a file.
#include "command_line.h"
#include "sound/fluid_player.h"
#include "sound/played_notes.h"
#include "sound/synth_settings.h"
#include "take/take_render.h"
#include "take/take_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {


class TakeRender : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  // A4 (440 Hz) on the piano for half a second, a second into the take.
  static TakeRecording oneNote() {
    Take take(HandClock::read);
    // The note starts at 1 s and ends at 1.5 s; the clock then stands at 2 s. Tests that use this
    // take expect its first second to be missing from the audio.
    playInto(take, {TakeAction::on(kSecond, 69, 100), TakeAction::off(kSecond + kSecond / 2, 69)}, 2 * kSecond);
    return take.recording();
  }

  SaveOutcome render(const QString& name, const TakeRecording& take, TakeFormat format, RenderControl control = {}) {
    return renderTake(folder.filePath(name), take, format, control, defaultSoundFont());
  }

  // Hidden files count as well, so a temporary file left by a render that failed or was cancelled
  // would show up.
  QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir folder;
};

TEST_F(TakeRender, OneNoteIsHeardAtItsPitchAndRingsOnUntilItsReleaseHasDied) {
  ASSERT_EQ(render("note.wav", oneNote(), TakeFormat::Wav).status, SaveStatus::Saved);
  const Audio audio = readAudio(folder.filePath("note.wav"));
  ASSERT_EQ(audio.rate, kRate);
  ASSERT_EQ(audio.channels, 2);
  std::printf("one half-second note renders to %.2f s\n", audio.seconds());
  // The note was played a second into the take, so sound within the first 10 ms means that second
  // was not rendered.
  EXPECT_GT(audio.peak(0, 0.01), 0.001f) << "the leading silence is trimmed: the note starts at once";
  // Measured from 0.1 to 0.3 s, past the hammer's attack and well before the note-off at 0.5 s.
  EXPECT_NEAR(audio.frequency(0.1, 0.2), 440.0, 440.0 * 0.01);
  const double held = audio.rms(0.3, 0.5);
  EXPECT_GT(audio.rms(0.5, 0.6), held / 20) << "the release is heard past the note-off";
  EXPECT_GT(audio.seconds(), 0.7);
  EXPECT_LT(audio.seconds(), 10.0);
  // The last 50 ms must stay below two steps of a 16-bit sample, about 0.00006 of full scale.
  EXPECT_LT(audio.peak(audio.seconds() - 0.05, audio.seconds()), 2.0f / 32768) << "cut before it died away";
}

TEST_F(TakeRender, FlacHoldsTheSameSoundAsWav) {
  ASSERT_EQ(render("note.wav", oneNote(), TakeFormat::Wav).status, SaveStatus::Saved);
  ASSERT_EQ(render("note.flac", oneNote(), TakeFormat::Flac).status, SaveStatus::Saved);
  const Audio wav = readAudio(folder.filePath("note.wav"));
  const Audio flac = readAudio(folder.filePath("note.flac"));
  EXPECT_EQ(flac.rate, kRate);
  // Two silent files would also compare equal, so the sound has to be there first.
  EXPECT_GT(wav.rms(0, 0.5), 0.01);
  // A plain bool keeps a failure from printing the samples of both files.
  EXPECT_TRUE(flac.interleaved == wav.interleaved) << "FLAC is lossless";
}

TEST_F(TakeRender, SoundsAsTheLiveInstrumentDoes) {
  CommandLine commandLine;
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
  // commandLine is declared first and destroyed last.
  QCoreApplication application(commandLine.argc, commandLine.argv);
  FluidPlayer live(AudioOutput::None);
  ASSERT_TRUE(live.waitUntilReady(30s));
  // The samples are compared one by one, which means something only if both renderers use the same
  // rate.
  ASSERT_EQ(kSynthSampleRate, FluidPlayer::kSampleRate);
  live.setInstrument(41);  // Violin
  live.playNote(69, 100);
  std::vector<float> left(std::size_t(kRate / 2)), right(left.size());
  live.render(left, right);

  Take take(HandClock::read);
  // The note is still held when the take ends half a second later, so the live and offline sounds
  // have no release within the stretch compared. With the leading second trimmed, sample 0 is the
  // note's start in both.
  playInto(take, {TakeAction::program(0, 41), TakeAction::on(kSecond, 69, 100)}, kSecond + kSecond / 2);
  ASSERT_EQ(render("violin.wav", take.recording(), TakeFormat::Wav).status, SaveStatus::Saved);
  const Audio offline = readAudio(folder.filePath("violin.wav"));
  // Guards the loop below, which reads one offline sample for every live one.
  ASSERT_GE(offline.left.size(), left.size());
  double largest = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    // The live samples are floats and may go beyond full scale, which a 16-bit file can't hold, so
    // they are clamped before comparing.
    largest = std::max(largest, std::abs(double(offline.left[i]) - std::clamp(left[i], -1.0f, 1.0f)));
  }
  EXPECT_GT(offline.rms(0, 0.5), 0.01);
  EXPECT_LT(largest, 2.0 / 32768) << "more than the 16-bit file's rounding apart";
}

TEST_F(TakeRender, RendersFasterThanRealTimeAndTellsItsProgress) {
  Take take(HandClock::read);
  std::vector<TakeAction> played;
  constexpr int kNotes = 80;
  for (int i = 0; i < kNotes; ++i) {
    // 80 notes a quarter of a second apart, each held for 200 ms: the last note-off comes at 19.95
    // s, and its release carries the audio past 20 s.
    played.push_back(TakeAction::on(i * kSecond / 4, 48 + i % 36, 100));
    played.push_back(TakeAction::off(i * kSecond / 4 + kSecond / 5, 48 + i % 36));
  }
  playInto(take, played, kNotes * kSecond / 4);
  std::vector<double> progress;
  QElapsedTimer timer;
  timer.start();
  const SaveOutcome outcome =
      render("twenty.flac", take.recording(), TakeFormat::Flac, {[&progress](double done) { progress.push_back(done); }});
  const double took = double(timer.elapsed()) / 1000;
  ASSERT_EQ(outcome.status, SaveStatus::Saved) << outcome.message.toStdString();
  const Audio audio = readAudio(folder.filePath("twenty.flac"));
  std::printf("%.1f s of audio rendered in %.2f s\n", audio.seconds(), took);
  EXPECT_GT(audio.seconds(), 20.0);
  EXPECT_LT(took, audio.seconds());
  ASSERT_GT(progress.size(), 10u);
  // Equal neighbours are allowed; what must not happen is progress going backwards.
  EXPECT_TRUE(std::ranges::is_sorted(progress));
  EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(TakeRender, ACancelledRenderLeavesNoFile) {
  std::atomic<bool> cancel = false;
  int reports = 0;
  const SaveOutcome outcome = render("cancelled.wav", oneNote(), TakeFormat::Wav,
                                     {[&](double) {
                                        ++reports;
                                        // Set from inside the first progress report, so the render
                                        // is cancelled while under way, at a point that doesn't
                                        // depend on timing.
                                        cancel = true;
                                      },
                                      &cancel});
  EXPECT_EQ(outcome.status, SaveStatus::Cancelled);
  EXPECT_EQ(reports, 1) << "stopped at the next chunk";
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(TakeRender, AFullDiskFailsWithAClearMessageAndLeavesNoFile) {
  SaveOutcome outcome{SaveStatus::Saved, {}};
  {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignored before the limit is lowered and restored after it is raised, since SIGXFSZ would
    // otherwise end the test program.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // 64 KiB holds 16,384 frames of 16-bit stereo, fewer than this note needs, so the write fails
    // partway through.
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    outcome = render("full.wav", oneNote(), TakeFormat::Wav);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(outcome.status, SaveStatus::Failed);
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr("full.wav"));
  std::printf("%s\n", outcome.message.toLocal8Bit().constData());
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(TakeRender, AnEmptyTakeHasNothingToRender) {
  Take take(HandClock::read);
  // An instrument change alone is not something to render; without a note the take counts as
  // empty.
  playInto(take, {TakeAction::program(kSecond, 41)}, 2 * kSecond);
  EXPECT_EQ(render("empty.wav", take.recording(), TakeFormat::Wav).status, SaveStatus::NothingToSave);
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(TakeRender, AMissingSoundFontFailsWithAClearMessage) {
  const SaveOutcome outcome =
      renderTake(folder.filePath("x.wav"), oneNote(), TakeFormat::Wav, {}, folder.filePath("missing.sf2"));
  EXPECT_EQ(outcome.status, SaveStatus::Failed);
  EXPECT_THAT(outcome.message.toStdString(), HasSubstr("missing.sf2"));
  EXPECT_THAT(files(), IsEmpty());
}

}  // namespace

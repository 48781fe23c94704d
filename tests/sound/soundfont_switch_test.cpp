// Another SoundFont chosen while playing, heard as a player hears it: the player rendered offline,
// and each note compared with the same note from a player that started with that SoundFont.
#include "command_line.h"
#include "preemptions.h"
#include "sound/fluid_player.h"
#include "sound/played_notes.h"
#include "sound/tiny_soundfont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// Plays notes through a FluidPlayer without audio output and compares the samples, to show what
// setSoundFont() does to the sound. The SwitchingSoundFont fixture writes small SoundFonts to a
// temporary folder; noteFrom() gives a reference note from a fresh player, note() the same note
// from the player under test, and likeness() compares them. The tests wait until a player is
// ready, choose another SoundFont and then wait in the event loop for soundFontChanged or problem.
// One test times the calls instead of listening, and RefusedSoundFont runs once for each kind of
// file that cannot be loaded.
constexpr int kMiddleC = 60;
constexpr int kVelocity = 100;
constexpr int kSwitchTakesAtMostMs = 10000;
constexpr double kNoteSeconds = 0.3;
constexpr double kTailSeconds = 2.0;  // a released note and its reverb have died away by then

// Moves the player on by that much sound and returns the left channel alone. The next call
// continues where this one stopped, so sound rendered and thrown away still counts as time passed.
std::vector<float> render(FluidPlayer& player, double seconds) {
  std::vector<float> left(static_cast<std::size_t>(seconds * kRate));
  std::vector<float> right(left.size());
  player.render(left, right);
  return left;
}

// The root of the mean square, a measure of loudness. It needs at least one sample, since an empty
// vector would give 0/0.
double rms(const std::vector<float>& sound) {
  double sum = 0;
  for (float sample : sound) {
    sum += double(sample) * sample;
  }
  return std::sqrt(sum / double(sound.size()));
}

// 1 for the same waveform, near 0 for unrelated ones.
double likeness(const std::vector<float>& a, const std::vector<float>& b) {
  // Samples are compared index by index, so both notes must begin at the same place in their
  // buffers.
  double dot = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    dot += double(a[i]) * b[i];
  }
  // Dividing by both loudnesses leaves only the shape: for {1, -1} and {2, -2} dot is 4, the rms
  // values are 1 and 2, and 4 / (1 * 2 * 2) is 1. Pure silence gives NaN, which fails both
  // EXPECT_GT and ASSERT_LT.
  return dot / (rms(a) * rms(b) * double(std::min(a.size(), b.size())));
}

class SwitchingSoundFont : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The file
    // is flushed and closed as QFile goes out of scope, before a caller can use the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Middle C from a player that started with the SoundFont and the instrument.
  static std::vector<float> noteFrom(const QString& soundFont, int program = kPiano) {
    FluidPlayer player(AudioOutput::None, soundFont);
    EXPECT_TRUE(player.waitUntilReady(30s));
    player.setInstrument(program);
    player.playNote(kMiddleC, kVelocity);
    return render(player, kNoteSeconds);
  }

  // Leaves the player quiet for the next note: velocity 0 lets the key go, and the tail is
  // rendered only to be thrown away. Without it the end of this note would mix into the next and
  // spoil its likeness.
  static std::vector<float> note(FluidPlayer& player) {
    player.playNote(kMiddleC, kVelocity);
    const std::vector<float> sound = render(player, kNoteSeconds);
    player.playNote(kMiddleC, 0);
    render(player, kTailSeconds);
    return sound;
  }

  static void switchTo(FluidPlayer& player, const QString& soundFont) {
    // The spy is there before the choice is made, so the signal cannot come unseen. A failed
    // ASSERT here leaves only this helper; the calling test goes on with its failure recorded.
    QSignalSpy changed(&player, &FluidPlayer::soundFontChanged);
    player.setSoundFont(soundFont);
    ASSERT_TRUE(changed.wait(kSwitchTakesAtMostMs));
  }

  // QCoreApplication keeps references to these arguments, so they are declared before it and
  // outlive it. The application itself gives QSignalSpy::wait() its event loop.
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  QTemporaryDir folder;
};

TEST_F(SwitchingSoundFont, TheOldPlaysOnUntilTheNewIsReadThenTheNextNoteSoundsFromTheNew) {
  const QString tiny = write("tiny.sf2", tinySoundFont("Tiny", {kPiano}));
  const QString generalMidi = defaultSoundFont();
  const auto tinyNote = noteFrom(tiny);
  const auto generalMidiNote = noteFrom(generalMidi);
  // Everything below tells the SoundFonts apart by likeness, which would prove nothing if they
  // sounded alike.
  ASSERT_LT(likeness(tinyNote, generalMidiNote), 0.5) << "the two SoundFonts cannot be told apart";

  FluidPlayer player(AudioOutput::None, tiny);
  ASSERT_TRUE(player.waitUntilReady(30s));
  QSignalSpy changed(&player, &FluidPlayer::soundFontChanged);
  player.setSoundFont(generalMidi);  // a large file: reading it takes a while
  player.playNote(kMiddleC, kVelocity);
  const auto whileReading = render(player, kNoteSeconds);
  EXPECT_GT(likeness(whileReading, tinyNote), 0.9);
  EXPECT_EQ(player.soundFont(), tiny);

  ASSERT_TRUE(changed.wait(kSwitchTakesAtMostMs));
  EXPECT_EQ(changed.front().front().toString(), generalMidi);
  EXPECT_EQ(player.soundFont(), generalMidi);
  // The note held through the switch sounds on until it is let go, and then ends.
  EXPECT_GT(rms(render(player, kNoteSeconds)), rms(whileReading) / 2);
  player.playNote(kMiddleC, 0);
  // The mean covers the whole tail, including the moment of release, so it is only required to
  // fall to a quarter; the voice count then shows that the note has really ended.
  EXPECT_LT(rms(render(player, kTailSeconds)), rms(whileReading) / 4);
  EXPECT_EQ(player.activeVoices(), 0);

  EXPECT_GT(likeness(note(player), generalMidiNote), 0.9);
}

TEST_F(SwitchingSoundFont, TheNextNoteKeepsTheInstrumentChosen) {
  const QString generalMidi = defaultSoundFont();
  const QString tiny = write("tiny.sf2", tinySoundFont("Tiny", {kPiano}));
  FluidPlayer player(AudioOutput::None, tiny);
  ASSERT_TRUE(player.waitUntilReady(30s));
  // Chosen while the SoundFont in place has no violin, so the player has to remember the number
  // asked for, not the preset that sounded instead.
  player.setInstrument(kViolin);
  switchTo(player, generalMidi);
  EXPECT_GT(likeness(note(player), noteFrom(generalMidi, kViolin)), 0.9);
}

TEST_F(SwitchingSoundFont, AfterAStartWithoutASoundFontTheOneChosenPlays) {
  const QString tiny = write("tiny.sf2", tinySoundFont("Tiny", {kPiano}));
  FluidPlayer player(AudioOutput::None, folder.filePath("gone.sf2"));
  // Not ready, because the file is missing, yet the same player must still accept a choice
  // afterwards.
  ASSERT_FALSE(player.waitUntilReady(10s));
  switchTo(player, tiny);
  EXPECT_GT(likeness(note(player), noteFrom(tiny)), 0.9);
}

TEST_F(SwitchingSoundFont, AProgramTheSoundFontLacksFallsBackAsFluidSynthDoesAndIsToldOnce) {
  const QString pianoOnly = write("piano-only.sf2", tinySoundFont("Piano Only", {kPiano}));
  const QString alsoPianoOnly = write("also-piano-only.sf2", tinySoundFont("Also Piano Only", {kPiano}));
  FluidPlayer player(AudioOutput::None);
  ASSERT_TRUE(player.waitUntilReady(30s));
  QSignalSpy missing(&player, &FluidPlayer::programMissing);
  player.setInstrument(kViolin);
  switchTo(player, pianoOnly);

  // FluidSynth plays the first preset of bank 0 in its place.
  EXPECT_GT(likeness(note(player), noteFrom(pianoOnly)), 0.9);
  // Leaving the violin and coming back asks for the missing program a second time, which must not
  // be reported again.
  player.setInstrument(kPiano);
  player.setInstrument(kViolin);
  EXPECT_GT(rms(note(player)), 0.01);
  // Delivers any signal still queued, so that a second report would be counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(missing.count(), 1);
  EXPECT_EQ(missing[0][0].toInt(), kViolin);
  EXPECT_EQ(missing[0][1].toString(), pianoOnly);
  EXPECT_EQ(missing[0][2].toString(), "Tiny 1");

  // The same program is missing from a different SoundFont, and that is worth a new report.
  switchTo(player, alsoPianoOnly);
  QCoreApplication::processEvents();
  ASSERT_EQ(missing.count(), 2);
  EXPECT_EQ(missing[1][1].toString(), alsoPianoOnly);
}

TEST_F(SwitchingSoundFont, TheWindowsThreadNeverWaitsForTheSwitch) {
  constexpr auto kLongestWait = 2ms;
  constexpr int kSwitches = 4;
  constexpr int kMostNotesPerSwitch = 2000;
  constexpr double kPeriodSeconds = 0.005;
  // Both programs are in the tiny SoundFont, so the changes of instrument below find their preset
  // in either file. The player starts with the default one, so rounds 0 to 3 choose tiny, default,
  // tiny, default, each a real change.
  const QString fonts[] = {write("tiny.sf2", tinySoundFont("Tiny", {kPiano, kViolin})),
                           defaultSoundFont()};
  FluidPlayer player(AudioOutput::None);
  ASSERT_TRUE(player.waitUntilReady(30s));
  QSignalSpy changed(&player, &FluidPlayer::soundFontChanged);
  std::chrono::steady_clock::duration longestChoice{}, longestPlay{};
  int timedCalls = 0, preempted = 0;
  // How long a call waits for the player; a call the system took the processor from in its course
  // measures the machine's load, not the player, and is left out.
  const auto timed = [&](auto& longest, auto call) {
    // Read before the clock starts and again after it stops, so a preemption anywhere in the
    // measured span is noticed.
    const long before = preemptions();
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto took = std::chrono::steady_clock::now() - start;
    ++timedCalls;
    if (preemptions() != before) {
      ++preempted;
      return;
    }
    longest = std::max(longest, took);
  };
  for (int round = 0; round < kSwitches; ++round) {
    timed(longestChoice, [&] { player.setSoundFont(fonts[round % 2]); });
    // Playing on as a player does, instruments and notes, until the new SoundFont plays.
    for (int step = 0; changed.count() == round && step < kMostNotesPerSwitch; ++step) {
      // Walks the twelve keys from 60 to 71 and round again: step 14 plays key 62, on the piano
      // because 14 is even.
      const int key = kMiddleC + step % 12;
      timed(longestPlay, [&] {
        player.setInstrument(step % 2 == 0 ? kPiano : kViolin);
        player.playNote(key, kVelocity);
      });
      // Lets soundFontChanged arrive, which is what ends this loop. It and the rendering stay
      // outside the timed calls, as neither is a wait of the caller's.
      QCoreApplication::processEvents();
      render(player, kPeriodSeconds);
      timed(longestPlay, [&] { player.playNote(key, 0); });
    }
    // Exactly one more than before: a switch announced twice fails here as well as one that never
    // came.
    ASSERT_EQ(changed.count(), round + 1) << "the switch never came";
  }
  const auto micros = [](auto duration) {
    return int(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  };
  RecordProperty("longest_choice_us", micros(longestChoice));
  RecordProperty("longest_play_us", micros(longestPlay));
  // Left-out calls do not count towards the longest times, so without this limit a run that
  // measured almost nothing would pass.
  EXPECT_LT(preempted, timedCalls / 2) << "too busy a machine to measure";
  EXPECT_LT(longestChoice, kLongestWait);
  EXPECT_LT(longestPlay, kLongestWait);
}

struct BadFile {
  // Becomes the last part of the test's name, so it holds only letters, digits or underscores.
  const char* what;
  QByteArray contents;  // empty: no file at all
  const char* why;
};

class RefusedSoundFont : public SwitchingSoundFont, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RefusedSoundFont, LeavesTheOldOneSoundingAndSaysWhy) {
  const QString generalMidi = defaultSoundFont();
  const QString path = GetParam().contents.isEmpty() ? folder.filePath("gone.sf2")
                                                     : write("bad.sf2", GetParam().contents);
  FluidPlayer player(AudioOutput::None);
  ASSERT_TRUE(player.waitUntilReady(30s));
  QSignalSpy problems(&player, &FluidPlayer::problem);
  QSignalSpy changed(&player, &FluidPlayer::soundFontChanged);

  player.setSoundFont(path);
  ASSERT_TRUE(problems.wait(kSwitchTakesAtMostMs));

  // One message has to name the refused file, give the reason and tell which SoundFont goes on
  // playing.
  EXPECT_THAT(problems.front().front().toString().toStdString(),
              AllOf(HasSubstr(path.toStdString()), HasSubstr(GetParam().why),
                    HasSubstr("plays on with " + QFileInfo(generalMidi).fileName().toStdString())));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(player.soundFont(), generalMidi);
  EXPECT_GT(likeness(note(player), noteFrom(generalMidi)), 0.9);
}

// The truncated case is a valid SoundFont without its last 100 bytes: it begins as one should, and
// must be told apart from a file that never was one.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedSoundFont,
    ::testing::Values(BadFile{"Missing", {}, "does not exist"},
                      BadFile{"NotASoundFont", "This is not a SoundFont at all.", "is not a SoundFont"},
                      BadFile{"Truncated", tinySoundFont("Cut", {kPiano}).chopped(100), "is cut short"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

}  // namespace

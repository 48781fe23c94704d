// ZUMORI's own sound switched off and on again in the preferences while it plays: the next note
// goes to the new sound at once, the choices made meanwhile are the ones it opens with, the choice
// is remembered, and a sound that cannot be made leaves the old one playing. Heard on a PulseAudio
// server of the test's own: a note ringing when the sound goes stops, and the next note after it
// comes back is heard.
#include "instrument_fixture.h"

#include "choices/preferences.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/listening.h"
#include "sound/only_pulseaudio.h"
#include "sound/sound_servers.h"
#include "sound/tiny_soundfont.h"
#include "window/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

class OwnSoundChoice : public LiveInstrument {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

  // The box in the preferences, pressed as a player does with the space bar; the box after.
  QCheckBox& pressOwnSound() {
    auto& box = *openPreferencesWithTheShortcut().findChild<QCheckBox*>("OwnSound");
    press(box);
    return box;
  }
  // Ticks or unticks it.
  void setOwnSound(bool on) {
    auto& box = *openPreferencesWithTheShortcut().findChild<QCheckBox*>("OwnSound");
    ASSERT_NE(box.isChecked(), on);
    press(box);
    ASSERT_EQ(box.isChecked(), on);
  }
  static void press(QCheckBox& box) {
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Space);
  }

  static OwnSound remembered() { return loadPreferences(*openPreferences()).preferences.ownSound; }

  QTemporaryDir folder_;
};

// Every player the switch made, with the choice it was made for.
struct Made {
  SoundChoice choice;
  RecordingPlayer* player;
};

class OwnSoundSwitch : public OwnSoundChoice {
protected:
  void startRecording(OwnSound sound = OwnSound::On) {
    Platform platform;
    platform.ownSound = sound;
    platform.makeNotePlayer = [this] {
      auto player = std::make_unique<RecordingPlayer>();
      first_ = player.get();
      return player;
    };
    platform.soundFont = QStringLiteral("/fonts/chosen.sf2");
    platform.makeOwnSound = [this](const SoundChoice& choice) -> std::unique_ptr<NotePlayer> {
      if (failing_) {
        throw std::runtime_error("no synthesiser today");
      }
      auto player = std::make_unique<RecordingPlayer>();
      made_.push_back({choice, player.get()});
      return player;
    };
    startOn(std::move(platform));
  }

  RecordingPlayer* first_ = nullptr;
  std::vector<Made> made_;
  bool failing_ = false;
};

TEST_F(OwnSoundSwitch, OffAndOnAgainTheNextNoteGoesToTheNewSoundWithTheChoicesMadeMeanwhile) {
  startRecording();
  click("Oval3");
  const PlayerCall note = first_->calls.back();
  ASSERT_EQ(note.kind, PlayerCall::Kind::Note);
  ASSERT_GT(note.second, 0);

  ASSERT_NO_FATAL_FAILURE(setOwnSound(false));
  ASSERT_EQ(made_.size(), 1U);
  EXPECT_EQ(made_[0].choice.own, OwnSound::Off);
  EXPECT_EQ(made_[0].choice.soundFont, "/fonts/chosen.sf2");
  EXPECT_EQ(remembered(), OwnSound::Off);
  // A driver chosen while the sound is off is the one it opens with.
  auto& drivers = *window().preferences()->findChild<QComboBox*>("AudioDrivers");
  drivers.setFocus();
  QTest::keyClick(&drivers, Qt::Key_End);
  ASSERT_EQ(drivers.currentText(), "JACK");

  click("Oval3");
  // The old player is gone: what the window plays now reaches the new one alone, the instrument first.
  EXPECT_THAT(made_[0].player->calls, ElementsAre(PlayerCall::instrument(state().MyInstrument),
                                                  PlayerCall::instrument(state().MyInstrument),
                                                  PlayerCall::off(note.first), note));

  ASSERT_NO_FATAL_FAILURE(setOwnSound(true));
  ASSERT_EQ(made_.size(), 2U);
  EXPECT_EQ(made_[1].choice.own, OwnSound::On);
  EXPECT_EQ(made_[1].choice.driver, AudioDriver::Jack);
  EXPECT_EQ(made_[1].choice.soundFont, "/fonts/chosen.sf2");
  EXPECT_EQ(remembered(), OwnSound::On);
  click("Oval3");
  EXPECT_EQ(made_[1].player->calls.back(), note);
}

TEST_F(OwnSoundSwitch, ThatCannotBeMadeIsToldAndTheSoundBeforeItPlaysOn) {
  startRecording();
  failing_ = true;
  EXPECT_TRUE(pressOwnSound().isChecked()) << "the box says the sound is off while it plays on";
  ASSERT_EQ(app().reports().size(), 1U);
  EXPECT_THAT(app().reports()[0].toStdString(), ::testing::HasSubstr("no synthesiser today"));
  click("Oval3");
  ASSERT_FALSE(first_->calls.empty());
  EXPECT_EQ(first_->calls.back().kind, PlayerCall::Kind::Note) << "the first sound no longer plays";
  EXPECT_GT(first_->calls.back().second, 0);

  // The box shows the sound still on; unticked again once it can be made, it goes.
  failing_ = false;
  ASSERT_NO_FATAL_FAILURE(setOwnSound(false));
  ASSERT_EQ(made_.size(), 1U);
  EXPECT_EQ(made_[0].choice.own, OwnSound::Off);
}

// Started without it for this run (--no-sound), though the player remembered it on: the box shows
// the run as it is, and a tick brings the sound in.
TEST_F(OwnSoundSwitch, OffForThisRunIsShownUntickedAndATickBringsItIn) {
  startRecording(OwnSound::Off);
  ASSERT_EQ(remembered(), OwnSound::On);
  ASSERT_NO_FATAL_FAILURE(setOwnSound(true));
  ASSERT_EQ(made_.size(), 1U);
  EXPECT_EQ(made_[0].choice.own, OwnSound::On);
  click("Oval3");
  EXPECT_FALSE(made_[0].player->calls.empty());
}

// Heard as a player hears it, through a PulseAudio server of the test's own.
class HeardOwnSound : public OwnSoundChoice {
protected:
  static constexpr double kNoNote = 0.001;  // an unused null sink's monitor measures nothing at all
  static constexpr int kOpensWithinMs = 10'000;

  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
    ASSERT_NO_FATAL_FAILURE(OwnSoundChoice::SetUp());
    ASSERT_NO_FATAL_FAILURE(playOnlyThrough(server_, environment_, folder_));
    QFile font(folder_.filePath("tiny.sf2"));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write(tinySoundFont("Tiny", {1}));
    font.close();
    Platform platform =
        realPlatform({.soundFont = font.fileName(), .audioDriver = AudioDriver::PulseAudio, .midi = MidiBackend::None});
    ASSERT_NO_FATAL_FAILURE(startOn(std::move(platform)));
  }

  // Whether ZUMORI's own sound plays through the server, ready and its output open.
  bool playing() {
    auto* fluid = dynamic_cast<FluidPlayer*>(&app().notePlayer());
    return fluid != nullptr && fluid->waitUntilReady(30s) &&
           QTest::qWaitFor([fluid] { return fluid->outputLatencyMs().has_value(); }, kOpensWithinMs);
  }

  double loudness(const std::function<void()>& play) { return listening::rms(server_.record(500ms, play)); }

  ScopedEnvironment environment_;
  PulseServer server_;
};

TEST_F(HeardOwnSound, SwitchedOffWhileANoteRingsStopsItAndTheNextNoteOnceBackIsHeard) {
  ASSERT_TRUE(playing());
  EXPECT_GT(loudness([this] { click("Oval3"); }), kNoNote) << "the first note was not heard";

  ASSERT_NO_FATAL_FAILURE(setOwnSound(false));
  EXPECT_EQ(dynamic_cast<FluidPlayer*>(&app().notePlayer()), nullptr);
  EXPECT_LT(loudness([] {}), kNoNote) << "the note rings on without ZUMORI's own sound";
  EXPECT_LT(loudness([this] { click("Oval5"); }), kNoNote) << "a note sounded with the sound off";

  ASSERT_NO_FATAL_FAILURE(setOwnSound(true));
  ASSERT_TRUE(playing()) << "the sound did not come back";
  EXPECT_GT(loudness([this] { click("Oval3"); }), kNoNote) << "the next note was not heard";
  close();  // the player goes before its server
}

}  // namespace

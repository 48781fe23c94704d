// When what the instrument needs fails: no SoundFont, a broken one, no audio output, a control or
// the player gone in the middle of playing or at the last step of start-up. The instrument stays
// up, the pads still light, the player is told once per failure, every later event works, and
// quitting still works.
#include "instrument_fixture.h"
#include "scoped_environment.h"

#include "sound/fluid_player.h"
#include "sound/keeper_time.h"
#include "sound/sound_engine.h"
#include "sound/only_pulseaudio.h"
#include "window/controls.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr int kToldWithinMs = 30'000;  // the worker reads a 145 MB SoundFont when there is one
const QColor kOval1Lit(255, 0, 0);
const QColor kOval9Lit(0, 0, 255);

// The real instrument with the real FluidSynth player.
class WithRealPlayer : public LiveInstrument {
protected:
  FluidPlayer& fluid() { return dynamic_cast<FluidPlayer&>(app().notePlayer()); }

  // Waits until the player has been told something, and until the SoundFont's reading, which may
  // tell something too, is over and what it told has arrived.
  void waitForTheTelling() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app().reports().empty(); }, kToldWithinMs)) << "never told";
    fluid().waitUntilReady(std::chrono::milliseconds(kToldWithinMs));
    QCoreApplication::processEvents();
  }

  // Lets the output's keeper retry a few times, as time would, and takes in what it told.
  void retriesGoOn() {
    ASSERT_TRUE(retriesFallDue(fluid().engine()->outputClock)) << "the output's keeper did not act on its time";
    QCoreApplication::processEvents();
  }

  // Plays on: pads, keys, the keyboard, the bars and the popup all still do their part.
  void playOn() {
    click("Oval1");
    EXPECT_EQ(colourOf("Oval1"), kOval1Lit);
    typeText("z");
    EXPECT_EQ(colourOf("Oval9"), kOval9Lit);
    EXPECT_EQ(colourOf("Oval1"), QColor(255, 128, 128));
    click("Rectangle1");
    typeText(QStringLiteral("xcv ,./2u"));
    control<QComboBox>(content(), "MusicPopupMenu").setCurrentIndex(40);
    click("Oval3");
    EXPECT_EQ(state().MyInstrument, 41);
    EXPECT_EQ(state().LastPitch, 64);
    QCoreApplication::processEvents();  // whatever the notes made the player tell
  }

  // The quit shortcut ends the event loop with status 0, and the instrument then shuts down
  // within a second.
  void quitWorks() {
    EXPECT_EQ(quitWithTheShortcut(), 0);
    QElapsedTimer shutdown;
    shutdown.start();
    close();
    EXPECT_LT(shutdown.elapsed(), 1000) << "closing the player took too long";
  }
};

// ---- The SoundFont. ---------------------------------------------------------------------------

struct SoundFontCase {
  const char* name;
  // Makes the file in dir and returns its path.
  std::function<QString(const QTemporaryDir& dir)> make;
};

void PrintTo(const SoundFontCase& soundFontCase, std::ostream* out) { *out << soundFontCase.name; }

class BadSoundFont : public WithRealPlayer, public ::testing::WithParamInterface<SoundFontCase> {};

TEST_P(BadSoundFont, LeavesTheInstrumentPlayingSilentlyAndSaysOnceHowToMendIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = GetParam().make(dir);
  start([path] { return std::make_unique<FluidPlayer>(AudioOutput::None, path); });

  waitForTheTelling();
  ASSERT_EQ(app().reports().size(), 1u);
  const std::string told = app().reports()[0].toStdString();
  EXPECT_THAT(told, HasSubstr(QFileInfo(path).fileName().toStdString()));
  EXPECT_THAT(told, HasSubstr("apt-get install"));

  playOn();
  EXPECT_EQ(app().reports().size(), 1u) << "told more than once";
  quitWorks();
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
  QFile file(dir.filePath(QString::fromLatin1(name)));
  file.open(QIODevice::WriteOnly);
  file.write(content);
  return file.fileName();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSoundFont,
    ::testing::Values(
        SoundFontCase{"Missing", [](const QTemporaryDir& dir) { return dir.filePath("default-GM.sf2"); }},
        SoundFontCase{"NotASoundFont",
                      [](const QTemporaryDir& dir) {
                        return writeFile(dir, "notes.sf2", QByteArray("These are not the samples you are looking for.\n"));
                      }},
        SoundFontCase{"Truncated",
                      [](const QTemporaryDir& dir) {
                        // The real one cut inside its samples: the header promises what is not there.
                        QFile real(defaultSoundFont());
                        real.open(QIODevice::ReadOnly);
                        return writeFile(dir, "truncated.sf2", real.read(1 << 20));
                      }},
        SoundFontCase{"Empty", [](const QTemporaryDir& dir) { return writeFile(dir, "empty.sf2", {}); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The audio output. ------------------------------------------------------------------------

// Every output the player tries is made to fail, whatever this machine has: no PulseAudio server
// at the address given, an ALSA default device on a card that does not exist, no JACK server.
class NoAudioOutput : public WithRealPlayer {
protected:
  void SetUp() override {
    ASSERT_TRUE(leaveNoOutput(environment_, dir_));
    environment_.set("JACK_NO_START_SERVER", "1");
  }

private:
  QTemporaryDir dir_;
  ScopedEnvironment environment_;
};

TEST_F(NoAudioOutput, LeavesTheInstrumentPlayingSilentlyAndSaysOnceWhatToCheck) {
  start([] { return std::make_unique<FluidPlayer>(AudioOutput::Device); });
  waitForTheTelling();
  retriesGoOn();
  ASSERT_EQ(app().reports().size(), 1u);
  EXPECT_THAT(app().reports()[0].toStdString(), ContainsRegex("[Aa]udio output"));
  playOn();
  retriesGoOn();
  EXPECT_EQ(app().reports().size(), 1u) << "told more than once";
  quitWorks();
}

// ---- A handler that fails. --------------------------------------------------------------------

class FailingHandler;

// Something a handler needs is taken away; the next event that needs it fails, the steps before
// the failure stay done, the failure is reported once, and what does not need it still works.
struct HandlerFailure {
  const char* name;
  const char* removed;  // the control that goes missing
  std::function<void(FailingHandler&)> fail;  // runs the handler that needs it
  std::vector<PlayerCall> callsBeforeFailing;
  const char* handler;  // named in the report
  std::function<void(FailingHandler&)> stepsKept;
  std::function<void(FailingHandler&)> stillWorks;  // an event that does not need the removed control
};

void PrintTo(const HandlerFailure& failure, std::ostream* out) { *out << failure.name; }

class FailingHandler : public InstrumentTest, public ::testing::WithParamInterface<HandlerFailure> {
public:
  // The fixture's actions, for the table's lambdas.
  using InstrumentTest::app;
  using InstrumentTest::click;
  using InstrumentTest::colourOf;
  using InstrumentTest::content;
  using InstrumentTest::dice;
  using InstrumentTest::state;
  using InstrumentTest::moveScrollBar;
  using InstrumentTest::takeCalls;
  using InstrumentTest::type;
  using InstrumentTest::typeText;
};

TEST_P(FailingHandler, AbandonsOnlyThatHandlerKeepsItsStepsAndReportsEachFailureOnce) {
  const HandlerFailure& failure = GetParam();
  typeText("z");  // Oval9 lit, LastPitch 59
  takeCalls();
  delete &control<QObject>(content(), failure.removed);

  failure.fail(*this);
  // Without the player there is nothing to ask what it heard.
  if (std::string_view(failure.removed) != "NotePlayer1") {
    EXPECT_EQ(takeCalls(), failure.callsBeforeFailing);
  }
  failure.stepsKept(*this);
  ASSERT_EQ(app().reports().size(), 1u);
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr(failure.handler));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr(failure.removed));

  failure.stillWorks(*this);
  moveScrollBar("VeclotityBar", 1);
  EXPECT_EQ(state().MyVelocity, 154);
  EXPECT_EQ(colourOf("Oval9"), kOval9Lit) << "an outer pad lit before the failure stays lit";
  EXPECT_EQ(app().reports().size(), 1u) << "the events that worked reported something";

  // The same failure again is reported again, once.
  failure.fail(*this);
  EXPECT_EQ(app().reports().size(), 2u);
}

using C = PlayerCall;

void pianoKeyPlays(FailingHandler& test) {
  test.click("Rectangle1");
  EXPECT_THAT(test.takeCalls(), ElementsAre(C::instrument(1), C::off(59), C::on(60, 64)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingHandler,
    ::testing::Values(
        HandlerFailure{"ArrowWithoutItsSlider", "PitchSlider", [](FailingHandler& test) { test.type(Qt::Key_Right); },
                       {}, "Event_KeyDown",
                       [](FailingHandler& test) { EXPECT_EQ(test.state().MyPitch, 0); },
                       [](FailingHandler& test) {
                         pianoKeyPlays(test);
                         test.type(Qt::Key_Down);  // the other slider is still there
                         EXPECT_EQ(test.state().MyVelocity, 106);
                       }},
        HandlerFailure{"KeyWithACentrePadGone", "Oval5", [](FailingHandler& test) { test.typeText("x"); },
                       {C::instrument(1)}, "Event_KeyDown",
                       [](FailingHandler& test) {
                         // Restored up to the missing pad; no note started, LastPitch untouched.
                         EXPECT_EQ(test.state().LastPitch, 59);
                         EXPECT_EQ(test.colourOf("Oval1"), QColor(255, 128, 128));
                       },
                       [](FailingHandler& test) {
                         pianoKeyPlays(test);
                         test.type(Qt::Key_Right);
                         EXPECT_EQ(test.state().MyPitch, 12);
                       }},
        HandlerFailure{"RandomHitWithoutItsTimer", "Mytimer",
                       [](FailingHandler& test) {
                         test.dice().script({0.0, 0.0, 0.0, 0.5, 0.0, 0.0});  // C major, root first, up an octave
                         test.click("PushButton1");
                       },
                       {C::instrument(1), C::off(59), C::on(72, 64)}, "PushButton1_Action",
                       [](FailingHandler& test) {
                         // The first tone was sent and recorded, and the octave stays chosen.
                         EXPECT_EQ(test.state().MyPitch, 12);
                         EXPECT_EQ(test.state().LastPitch, 72);
                       },
                       [](FailingHandler& test) {
                         test.click("Oval1");
                         EXPECT_THAT(test.takeCalls(), ElementsAre(C::instrument(1), C::off(72), C::on(72, 64)));
                         EXPECT_EQ(test.colourOf("Oval1"), kOval1Lit);
                       }},
        HandlerFailure{"ApplicationOpenWithoutThePopup", "MusicPopupMenu",
                       [](FailingHandler& test) { test.app().Event_Open(); },
                       // The note-off goes out before the popup is looked for.
                       {C::off(59)}, "App.Event_Open",
                       [](FailingHandler& test) {
                         EXPECT_EQ(test.state().MyInstrument, 1);
                         EXPECT_EQ(test.state().LastPitch, 59);
                       },
                       pianoKeyPlays},
        HandlerFailure{"PopupChoiceWithoutThePlayer", "NotePlayer1",
                       [](FailingHandler& test) {
                         auto& popup = control<QComboBox>(test.content(), "MusicPopupMenu");
                         popup.setCurrentIndex(popup.currentIndex() + 1);
                       },
                       {}, "MusicPopupMenu_Change",
                       // The note-off failed, so the instrument is not taken.
                       [](FailingHandler& test) { EXPECT_EQ(test.state().MyInstrument, 1); },
                       [](FailingHandler& test) {
                         test.moveScrollBar("PitchBar", 9);
                         EXPECT_EQ(test.state().MyPitch, 48);
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The application's open event. -----------------------------------------------------------

// The application's open event fails: with the note player made before the window, it fails the
// first call it gets once the window shows, which is that event's note-off.
class FailingApplicationOpen : public LiveInstrument {
protected:
  void SetUp() override {
    start([this] {
      auto player = std::make_unique<RecordingPlayer>();
      player_ = player.get();
      player->onCall = [this](const PlayerCall&) { failOnceTheWindowShows(); };
      return player;
    }, MidiBackend::None, {}, std::nullopt, SoundStart::AtOnce);
  }

  RecordingPlayer& player() { return *player_; }

private:
  void failOnceTheWindowShows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool shown = std::ranges::any_of(
        windows, [](const QWidget* window) { return window->inherits("ZUMORI") && window->isVisible(); });
    if (shown && !failed_) {
      failed_ = true;
      throw Failure("the note player did not answer");
    }
  }

  RecordingPlayer* player_ = nullptr;
  bool failed_ = false;
};

TEST_F(FailingApplicationOpen, IsReportedAndTheWindowOpensAndPlays) {
  // start() has waited for the window to be shown and to have the keyboard.
  EXPECT_TRUE(window().isVisible());
  ASSERT_EQ(app().reports().size(), 1u);
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("App.Event_Open"));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("the note player did not answer"));
  // The note-off failed, so the rest of the handler did not run; the window's own open events had
  // already chosen the first instrument.
  EXPECT_EQ(state().MyInstrument, 1);

  player().calls.clear();
  click("Oval3");
  typeText("x");
  EXPECT_THAT(player().calls, ElementsAre(C::instrument(1), C::off(0), C::on(64, 64), C::instrument(1), C::on(60, 64)));
  EXPECT_EQ(colourOf("Oval1"), kOval1Lit);
  EXPECT_EQ(app().reports().size(), 1u);
  EXPECT_EQ(quitWithTheShortcut(), 0);
}

}  // namespace

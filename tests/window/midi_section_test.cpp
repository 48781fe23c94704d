// The preferences' MIDI section on the real window, with ZUMORI's ports on a JACK server of the
// test's own and a JACK client of the test's own on the other side: its ports are listed on their
// side, a tick connects (its notes play ZUMORI, or it hears ZUMORI) and an untick disconnects, at
// once; ticks are remembered and made again at the next start, and a remembered port that is gone
// is told once.
#include "app/start_choices.h"
#include "app/startup.h"
#include "choices/preferences.h"
#include "command_line.h"
#include "core/recording_player.h"
#include "jack_session.h"
#include "scoped_environment.h"
#include "threads/jack_clients.h"
#include "window/midi_section.h"
#include "window/preferences_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Port = JackMidiClient::Port;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// The most a wait for something expected may take: qWaitFor returns as soon as its condition
// holds, so a passing test rarely spends it. kQuietMs is the reverse, spent in full whenever the
// test passes.
constexpr int kPatienceMs = 3000;
// Long enough for a note that should not come to have come, on a busy machine.
constexpr int kQuietMs = 300;
// Note-on on the first MIDI channel. heard() compares the whole status byte, so a note on another
// channel would not count.
constexpr std::uint8_t kNoteOn = 0x90;

// Holds one run of ZUMORI and the settings folder that outlasts it. A test calls start(), works
// the section through openTheWindow() and toggle(), and may call close() and start() again to act
// out a restart on the same settings.
class MidiSectionWindow : public ::testing::Test {
protected:
  // Starts nothing yet, so that a test can change the environment or the remembered connections
  // before it calls start().
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // The player's settings file, in the test's own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("config"));
  }

  // The App goes here rather than with the members, so that MidiSectionOnJack can stop its server
  // after ZUMORI has let go of it.
  void TearDown() override { app_.reset(); }

  // Starts ZUMORI as the binary does, with the connections remembered from before, and its MIDI ports
  // on the systems midi names.
  void start(MidiBackend midi) {
    Platform platform{.makeNotePlayer =
                          [this] {
                            auto player = std::make_unique<RecordingPlayer>();
                            // The recorder is handed over to whoever asked for it; player_ only
                            // looks at it, and the next start() points it at the new run's
                            // recorder.
                            player_ = player.get();
                            return player;
                          },
                      .random = std::make_unique<ScriptedRandomSource>(),
                      .dialogs = Dialogs::Hide,
                      .midi = midi};
    // Has to come before startUp(), which takes the platform over by move.
    addRememberedMidi(platform, *openPreferences());
    app_ = startUp(commandLine_.argc, commandLine_.argv, std::move(platform));
    // Ctrl+, is a shortcut and reaches only an active window, so start() does not end until the
    // window is active.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }

  // Ends the run but leaves folder_ alone, so the next start() finds what this run stored.
  void close() { app_.reset(); }

  App& app() { return *app_; }
  ZUMORI& window() { return app_->mainWindow(); }

  // Opens the preferences with Ctrl+, as a player does, and gives their MIDI section.
  MidiSection& openTheWindow() {
    QTest::sendKeyEvent(QTest::Click, window().windowHandle(), Qt::Key_Comma, QStringLiteral(","), Qt::ControlModifier);
    PreferencesDialog* dialog = window().preferences();
    // The checks here are EXPECT and not ASSERT because ASSERT returns without a value, which a
    // function giving a reference cannot do.
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* section = dialog->findChild<MidiSection*>("MidiSection");
    EXPECT_NE(section, nullptr);
    return *section;
  }

  // The lists are found by object name, so a name changed in MidiSection has to be changed here
  // too.
  static QListWidget& sources(MidiSection& section) { return *section.findChild<QListWidget*>("MidiSources"); }
  static QListWidget& destinations(MidiSection& section) {
    return *section.findChild<QListWidget*>("MidiDestinations");
  }
  // Gives null when no row has exactly this text. "gone synth:in" therefore does not find the row
  // "gone synth:in (not here now)", and the tests use this to tell a port that is there from one
  // awaited.
  static QListWidgetItem* item(QListWidget& list, const std::string& name) {
    const auto found = list.findItems(QString::fromStdString(name), Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  }
  static std::vector<std::string> names(QListWidget& list) {
    std::vector<std::string> shown;
    for (int row = 0; row < list.count(); ++row) {
      shown.push_back(list.item(row)->text().toStdString());
    }
    return shown;
  }
  // False for a port that is not listed as well as for one listed without a tick; where the
  // difference matters, a test checks names() too.
  static bool ticked(QListWidget& list, const std::string& name) {
    const QListWidgetItem* port = item(list, name);
    return port != nullptr && port->checkState() == Qt::Checked;
  }

  // Ticks or unticks a port as a player does with the keyboard: into the list, the arrows down to
  // the port, the space bar.
  static void toggle(QListWidget& list, const std::string& name) {
    QListWidgetItem* port = item(list, name);
    ASSERT_NE(port, nullptr) << name;
    list.setFocus();
    // Each press moves one row towards the port. With no current row, currentRow() is -1, so even
    // row 0 is reached with Down. The guard ends the loop after one press more than there are
    // rows, should the arrows not move the list.
    for (int guard = 0; guard <= list.count() && list.currentItem() != port; ++guard) {
      QTest::keyClick(&list, list.row(port) > list.currentRow() ? Qt::Key_Down : Qt::Key_Up);
    }
    // Without this the space bar could tick some other port when the arrows did not arrive.
    ASSERT_EQ(list.currentItem(), port);
    QTest::keyClick(&list, Qt::Key_Space);
  }

  // Searches everything recorded since start(), not just what is new, so a test that expects
  // silence has to use a note it has not played before.
  bool played(const PlayerCall& call, int patienceMs = kPatienceMs) {
    return QTest::qWaitFor([&] { return std::ranges::count(player_->calls, call) > 0; }, patienceMs);
  }

  // Opens the settings anew at each call, so the tests compare what was stored and not what the
  // window shows.
  static std::vector<MidiPeer> remembered() { return loadMidiConnections(*openPreferences()).peers; }

private:
  // Declared before app_ and so destroyed after it: the folder is removed only when no App is left
  // to use it.
  QTemporaryDir folder_;
  CommandLine commandLine_;
  std::unique_ptr<App> app_;
  RecordingPlayer* player_ = nullptr;
};

TEST_F(MidiSectionWindow, SaysMidiIsOffAndShowsNoListsWhenZumoriOpenedNoPorts) {
  start(MidiBackend::None);
  MidiSection& section = openTheWindow();
  // Only this part of the sentence is fixed; the rest of the label may be reworded.
  EXPECT_THAT(section.findChild<QLabel*>("MidiState")->text().toStdString(), HasSubstr("MIDI is off"));
  EXPECT_FALSE(sources(section).isVisible());
  EXPECT_FALSE(destinations(section).isVisible());
}

// A program started after ZUMORI: a JACK client of its own with one MIDI output.
class LateProgram {
public:
  // When no server answers, client_ and port_ stay null and open() is false, which a test must
  // check before it asks for connections().
  explicit LateProgram(const char* name) : client_(opened(name)) {
    if (client_ != nullptr) {
      // JACK names the port by client and port together: "late program" with "out" gives "late
      // program:out", the name the test remembers beforehand. The client is activated afterwards,
      // as JACK connects only the ports of active clients.
      port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
      jack_activate(client_);
    }
  }
  // The destructor closes the client, so a copy would close it a second time.
  LateProgram(const LateProgram&) = delete;
  LateProgram& operator=(const LateProgram&) = delete;
  ~LateProgram() {
    if (client_ != nullptr) {
      jack_deactivate(client_);
      // Held while the client closes, as opened() holds one while it opens.
      const JackClientTurn turn;
      jack_client_close(client_);
    }
  }

  bool open() const { return port_ != nullptr; }
  int connections() const { return jack_port_connected(port_); }

private:
  static jack_client_t* opened(const char* name) {
    const JackClientTurn turn;  // beside ZUMORI's own JACK clients, in the same process
    // With JackNoStartServer the call gives null when no server runs, instead of starting one that
    // would outlive the test.
    return jack_client_open(name, JackNoStartServer, nullptr);
  }

  jack_client_t* client_;
  jack_port_t* port_ = nullptr;
};

TEST_F(MidiSectionWindow, SaysNoMidiSystemAnsweredWhenJackWasAskedForAndIsNotRunning) {
  ScopedEnvironment environment;
  // The process id makes a server name that nobody else uses, and the second variable keeps JACK
  // from starting a server under it.
  environment.set("JACK_DEFAULT_SERVER", "zumori-nobody-" + std::to_string(getpid()));
  environment.set("JACK_NO_START_SERVER", "1");
  start(MidiBackend::Jack);
  // ZUMORI has its MIDI object even when JACK did not answer; that is what sets this case apart
  // from MIDI being off.
  ASSERT_NE(app().midi(), nullptr);
  MidiSection& section = openTheWindow();
  EXPECT_THAT(section.findChild<QLabel*>("MidiState")->text().toStdString(), HasSubstr("No MIDI system answered"));
  EXPECT_FALSE(sources(section).isVisible());
  // Closes ZUMORI while the variables are still set; environment goes at the end of this body,
  // before TearDown().
  close();
}

class MidiSectionOnJack : public MidiSectionWindow {
protected:
  void SetUp() override {
    MidiSectionWindow::SetUp();
    // The server has to run before ZUMORI opens its ports on it.
    jack_.start();
    // A skip or a fatal failure inside start() returns only from there, so SetUp() has to look for
    // it and leave ZUMORI unstarted.
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    start(MidiBackend::Jack);
  }

  void TearDown() override {
    // The reverse of SetUp(): ZUMORI closes its ports first, then the server stops.
    MidiSectionWindow::TearDown();
    jack_.stop();
  }

  JackMidiClient& client() { return jack_.client(); }
  std::string ourInput() { return app().midi()->ports().inputName(MidiBackend::Jack); }
  std::string ourOutput() { return app().midi()->ports().outputName(MidiBackend::Jack); }

  // Waits for a note-on of note from ZUMORI's output at the test's client.
  bool heard(std::uint8_t note, int patienceMs = kPatienceMs) {
    return QTest::qWaitFor(
        [&] {
          const auto events = client().received();
          return std::ranges::any_of(events, [&](const JackMidiClient::Event& event) {
            // The size is checked first, so that shorter messages are never read past their end.
            // The velocity is left open.
            return event.bytes.size() == 3 && event.bytes[0] == kNoteOn && event.bytes[1] == note;
          });
        },
        patienceMs);
  }

  // Goes to the main window by its handle, although the preferences were opened last and are still
  // showing.
  void typeOnTheWindow(Qt::Key key, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, window().windowHandle(), key, text, Qt::NoModifier);
  }

  std::string clientOut() { return client().outputName(); }
  std::string clientIn() { return client().inputName(); }

private:
  JackSession jack_;
};

TEST_F(MidiSectionOnJack, ListsTheOtherPortsOnTheirSideUntickedAndNotZumorisOwn) {
  MidiSection& section = openTheWindow();
  EXPECT_TRUE(sources(section).isVisible());
  EXPECT_THAT(names(sources(section)), Contains(clientOut()));
  EXPECT_THAT(names(destinations(section)), Contains(clientIn()));
  EXPECT_FALSE(ticked(sources(section), clientOut()));
  EXPECT_FALSE(ticked(destinations(section), clientIn()));
  EXPECT_THAT(names(sources(section)), Not(Contains(clientIn())));
  EXPECT_THAT(names(destinations(section)), Not(Contains(clientOut())));
  for (const std::string& ours : {ourInput(), ourOutput()}) {
    // An empty name would be missing from both lists anyway, and the two checks below would pass
    // without proving anything.
    ASSERT_FALSE(ours.empty());
    EXPECT_THAT(names(sources(section)), Not(Contains(ours)));
    EXPECT_THAT(names(destinations(section)), Not(Contains(ours)));
  }
}

TEST_F(MidiSectionOnJack, TickingAnOutputLetsItPlayZumoriAndUntickingStopsIt) {
  MidiSection& section = openTheWindow();
  toggle(sources(section), clientOut());
  EXPECT_TRUE(ticked(sources(section), clientOut()));
  // Counted at the test's client and without a wait: the connection must be there as soon as the
  // space bar has been handled.
  EXPECT_EQ(client().connections(Port::Software), 1);
  client().send({kNoteOn, 64, 100});
  EXPECT_TRUE(played(PlayerCall::on(64, 100)));
  EXPECT_THAT(remembered(), ElementsAre(MidiPeer{MidiBackend::Jack, MidiDirection::IntoZumori, clientOut()}));

  toggle(sources(section), clientOut());
  EXPECT_FALSE(ticked(sources(section), clientOut()));
  EXPECT_EQ(client().connections(Port::Software), 0);
  EXPECT_THAT(remembered(), IsEmpty());
  // Note 65, as the 64 from before is still among the recorded calls and would be found again.
  client().send({kNoteOn, 65, 100});
  EXPECT_FALSE(played(PlayerCall::on(65, 100), kQuietMs)) << "a note came in through a port unticked";
}

TEST_F(MidiSectionOnJack, TickingAnInputLetsZumoriPlayItAndUntickingStopsIt) {
  MidiSection& section = openTheWindow();
  toggle(destinations(section), clientIn());
  EXPECT_TRUE(ticked(destinations(section), clientIn()));
  typeOnTheWindow(Qt::Key_X, QStringLiteral("x"));  // middle C
  EXPECT_TRUE(heard(60));
  EXPECT_THAT(remembered(), ElementsAre(MidiPeer{MidiBackend::Jack, MidiDirection::OutOfZumori, clientIn()}));

  toggle(destinations(section), clientIn());
  EXPECT_FALSE(ticked(destinations(section), clientIn()));
  // Another key than before, so that the C already heard cannot be taken for a note played after
  // the untick.
  typeOnTheWindow(Qt::Key_C, QStringLiteral("c"));  // D above middle C
  EXPECT_FALSE(heard(62, kQuietMs)) << "ZUMORI played into a port unticked";
  EXPECT_THAT(remembered(), IsEmpty());
}

TEST_F(MidiSectionOnJack, FollowsConnectionsMadeElsewhereAndADevicePluggedInWithoutARefresh) {
  MidiSection& section = openTheWindow();
  // Connected through JACK and not through the section, which has to notice by itself; hence the
  // wait, which a tick made with toggle() does not need.
  ASSERT_TRUE(client().connect(clientOut(), ourInput()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked(sources(section), clientOut()); }, kPatienceMs));

  client().plugInDevice();
  const std::string device = client().outputName(Port::Device);
  // ZUMORI connects a device by itself, and the section shows it so.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked(sources(section), device); }, kPatienceMs))
      << ::testing::PrintToString(names(sources(section)));
}

TEST_F(MidiSectionOnJack, TicksAreMadeAgainAtTheNextStart) {
  MidiSection& section = openTheWindow();
  toggle(sources(section), clientOut());
  toggle(destinations(section), clientIn());
  close();
  // If a connection were left over here, the count of 1 after the restart would not show that
  // ZUMORI had made it again.
  ASSERT_EQ(client().connections(Port::Software), 0) << "ZUMORI's ports outlived it";
  start(MidiBackend::Jack);

  EXPECT_EQ(client().connections(Port::Software), 1);
  client().send({kNoteOn, 67, 90});
  EXPECT_TRUE(played(PlayerCall::on(67, 90)));
  typeOnTheWindow(Qt::Key_X, QStringLiteral("x"));
  EXPECT_TRUE(heard(60));
  EXPECT_THAT(app().reports(), IsEmpty());
  // Looked up anew, because section was found in the window of the run that has been closed.
  MidiSection& again = openTheWindow();
  EXPECT_TRUE(ticked(sources(again), clientOut()));
  EXPECT_TRUE(ticked(destinations(again), clientIn()));
}

TEST_F(MidiSectionOnJack, ARememberedPortThatIsGoneIsToldOnceAndStaysRemembered) {
  // One port that is there between two that are gone, one gone in each direction: a missing port
  // must not keep those after it from being connected.
  const std::vector<MidiPeer> chosen{{MidiBackend::Jack, MidiDirection::IntoZumori, "gone keyboard:out"},
                                     {MidiBackend::Jack, MidiDirection::IntoZumori, clientOut()},
                                     {MidiBackend::Jack, MidiDirection::OutOfZumori, "gone synth:in"}};
  // Stored while the run from SetUp() is still open, so the test also relies on close() leaving
  // the stored list as it is.
  saveMidiConnections(*openPreferences(), chosen);
  close();
  start(MidiBackend::Jack);

  EXPECT_EQ(client().connections(Port::Software), 1) << "the port that is there was not connected";
  // One report for both missing ports, not one each.
  ASSERT_THAT(app().reports(), SizeIs(1));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("gone keyboard:out"));
  EXPECT_THAT(app().reports()[0].toStdString(), HasSubstr("gone synth:in"));
  EXPECT_THAT(app().reports()[0].toStdString(), Not(HasSubstr(clientOut())));
  // The keyboard may be plugged in again.
  auto stillChosen = chosen;
  // remembered() gives the ports in sorted order, whatever the order they were saved in.
  std::sort(stillChosen.begin(), stillChosen.end());
  EXPECT_EQ(remembered(), stillChosen);

  // Shown as awaited, until the player forgets it.
  MidiSection& section = openTheWindow();
  EXPECT_TRUE(ticked(sources(section), "gone keyboard:out (not here now)"));
  // Unticking an awaited port forgets it: its row goes, and two of the three remembered ports are
  // left.
  toggle(destinations(section), "gone synth:in (not here now)");
  EXPECT_TRUE(QTest::qWaitFor([&] { return item(destinations(section), "gone synth:in (not here now)") == nullptr; },
                              kPatienceMs));
  EXPECT_EQ(remembered().size(), 2U);
  EXPECT_TRUE(ticked(sources(section), clientOut()));
}

TEST_F(MidiSectionOnJack, ARememberedProgramStartedLaterIsConnectedWhenItComes) {
  saveMidiConnections(*openPreferences(), {{MidiBackend::Jack, MidiDirection::IntoZumori, "late program:out"}});
  close();
  start(MidiBackend::Jack);
  EXPECT_THAT(app().reports(), SizeIs(1));
  MidiSection& section = openTheWindow();
  EXPECT_TRUE(ticked(sources(section), "late program:out (not here now)"));

  LateProgram late("late program");
  ASSERT_TRUE(late.open());
  // Nobody ticks anything here: ZUMORI has to see the new port and connect it from memory.
  EXPECT_TRUE(QTest::qWaitFor([&] { return late.connections() == 1; }, kPatienceMs));
  // The row is now found by the bare name, so the "(not here now)" has gone from it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked(sources(section), "late program:out"); }, kPatienceMs))
      << ::testing::PrintToString(names(sources(section)));
}

}  // namespace

// The audio device the player chose, on a PulseAudio server and on a PipeWire server of the test's
// own, each with two null sinks: both are listed after the default, a player pinned to the second
// plays into it while the default follows the server's default, and a remembered sink that is gone
// at the next start is the default again, with a notice.
#include "app/start_choices.h"
#include "choices/preferences.h"
#include "command_line.h"
#include "needs_program.h"
#include "scoped_environment.h"
#include "sound/fluid_player.h"
#include "sound/listening.h"
#include "sound/only_pulseaudio.h"
#include "sound/output_devices.h"
#include "sound/played_notes.h"
#include "sound/sound_servers.h"
#include "threads/jack_clients.h"

#include <jack/jack.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// A device in a failure message: its name and its description, not its bytes.
void PrintTo(const OutputDevice& device, std::ostream* out) {
  *out << "{\"" << device.name << "\", \"" << device.description << "\"}";
}

namespace {

constexpr int kOpensWithinMs = 5'000;
constexpr char kSecondPipeWireSink[] = "zumori-second";
constexpr std::chrono::milliseconds kListened{1500};
constexpr std::chrono::milliseconds kListingLateBy{500};  // a busy machine's delay past the limit
// A tenth of what a note played at full velocity measures over the time listened; an unused null
// sink's monitor measures nothing at all.
constexpr double kSilentSink = 0.001;
// Notes played, each listened to for kListened, before a note must have been heard.
constexpr int kHeardWithinTries = 3;
constexpr int kPactlWithinMs = 5'000;
constexpr char kFirstSink[] = "null";  // the server's own null sink, its default
constexpr char kSecondSink[] = "second";

// pactl's output on the server PULSE_SERVER names; empty when it failed.
QString pactl(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("pactl"), arguments);
  if (!process.waitForFinished(kPactlWithinMs) || process.exitCode() != 0) {
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// A player, once its output has opened through the driver described first.
std::unique_ptr<NotePlayer> opened(std::unique_ptr<NotePlayer> player, const std::string& driver) {
  auto& fluid = dynamic_cast<FluidPlayer&>(*player);
  EXPECT_TRUE(fluid.waitUntilReady(30s));
  for (int waited = 0; waited < kOpensWithinMs && fluid.outputDescription() == "none"; waited += 50) {
    QTest::qWait(50);
  }
  EXPECT_THAT(fluid.outputDescription().toStdString(), ::testing::StartsWith(driver));
  return player;
}

// Whether a note was heard, of the few played one after another: loudnessOfANote plays one and says
// how loud it was.
bool heardWithinTries(const std::function<double()>& loudnessOfANote) {
  for (int tries = 0; tries < kHeardWithinTries; ++tries) {
    if (loudnessOfANote() > kSilentSink) {
      return true;
    }
  }
  return false;
}

class ChosenDevice : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PulseServer::kProgram);
    ASSERT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("config"));
    ASSERT_NO_FATAL_FAILURE(playOnlyThrough(server_, environment_, dir_));
    secondModule_ = pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(kSecondSink),
                           "sink_properties=device.description=Second"})
                        .trimmed();
    ASSERT_FALSE(secondModule_.isEmpty());
  }

  // The sink each of the server's playback streams plays into, by the sink's name.
  static std::vector<std::string> sinksPlayedInto() {
    std::map<QString, std::string> names;  // by index
    for (const QString& line : pactl({"list", "short", "sinks"}).split('\n', Qt::SkipEmptyParts)) {
      const QStringList fields = line.split('\t');
      names[fields.value(0)] = fields.value(1).toStdString();
    }
    std::vector<std::string> sinks;
    for (const QString& line : pactl({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts)) {
      sinks.push_back(names[line.split('\t').value(1)]);
    }
    return sinks;
  }

  // The same, once the server's only stream plays into that sink, or the server's answers took
  // kPactlWithinMs.
  // What was seen when it was so is what is returned: asking the server again could catch a stream
  // the keeper is that moment replacing.
  static std::vector<std::string> sinksPlayedIntoOnceItIs(const std::string& sink) {
    std::vector<std::string> seen = sinksPlayedInto();
    for (int waited = 0; waited < kPactlWithinMs && seen != std::vector<std::string>{sink}; waited += 50) {
      QTest::qWait(50);
      seen = sinksPlayedInto();
    }
    return seen;
  }

  // A player through PulseAudio, once its output has opened.
  static std::unique_ptr<NotePlayer> opened(std::unique_ptr<NotePlayer> player) {
    return ::opened(std::move(player), "pulseaudio");
  }

  QTemporaryDir dir_;  // first made, last gone: the player reads its ALSA configuration until it goes
  ScopedEnvironment environment_;
  CommandLine commandLine_;
  QCoreApplication application_{commandLine_.argc, commandLine_.argv};
  PulseServer server_;
  QString secondModule_;  // the second sink's, by its index
};

TEST_F(ChosenDevice, BothSinksAreListedAfterTheDefault) {
  EXPECT_THAT(outputDevices(AudioDriver::PulseAudio),
              ElementsAre(Field(&OutputDevice::name, ""), Field(&OutputDevice::name, kFirstSink),
                          OutputDevice{kSecondSink, "Second"}));
  // A driver whose server does not run here offers the default alone.
  EXPECT_THAT(outputDevices(AudioDriver::Jack), ElementsAre(Field(&OutputDevice::name, "")));
}

TEST_F(ChosenDevice, APlayerPinnedToTheSecondSinkPlaysThereAndTheDefaultOneOnTheDefault) {
  auto pinned = opened(
      std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PulseAudio, kSecondSink}));
  EXPECT_THAT(sinksPlayedInto(), ElementsAre(kSecondSink));
  pinned.reset();
  // Closing a stream is left to finish on its own; the next one is told apart once it has.
  for (int waited = 0; waited < kPactlWithinMs && !sinksPlayedInto().empty(); waited += 50) {
    QTest::qWait(50);
  }
  auto unpinned = opened(std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PulseAudio}));
  EXPECT_THAT(sinksPlayedInto(), ElementsAre(kFirstSink));
}

// The sink the player chose goes away while ZUMORI plays (a headset unplugged): the sound goes on
// through the server's default, and back to the chosen sink when it comes again.
TEST_F(ChosenDevice, APinnedSinkThatGoesAwayWhilePlayingLeavesTheSoundOnTheDefaultUntilItIsBack) {
  auto player = opened(
      std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PulseAudio, kSecondSink}));
  ASSERT_THAT(sinksPlayedInto(), ElementsAre(kSecondSink));
  pactl({"unload-module", secondModule_});
  ASSERT_THAT(pactl({"list", "short", "sinks"}).toStdString(), Not(HasSubstr(kSecondSink)));

  EXPECT_TRUE(heardWithinTries([&] {
    const std::vector<float> heard = server_.record(kListened, [&player] { player->playNote(kA4, 100); });
    player->playNote(kA4, 0);
    return listening::rms(heard);
  })) << "silent on the default once the chosen sink went away";

  // Plugged back in: the sound goes back to it.
  ASSERT_FALSE(pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(kSecondSink)}).isEmpty());
  EXPECT_THAT(sinksPlayedIntoOnceItIs(kSecondSink), ElementsAre(kSecondSink));
}

TEST_F(ChosenDevice, ARememberedSinkStillThereIsPlayedIntoAtTheNextStart) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::PulseAudio, .audioDevice = kSecondSink});
  Platform platform = startPlatform({});
  EXPECT_TRUE(platform.notices.empty());
  auto player = opened(platform.makeNotePlayer());
  EXPECT_THAT(sinksPlayedInto(), ElementsAre(kSecondSink));
}

// A headset chosen before and plugged in only after ZUMORI started.
TEST_F(ChosenDevice, ARememberedSinkGoneAtTheNextStartIsTheDefaultWithOneNoticeUntilItComes) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::PulseAudio, .audioDevice = "unplugged"});
  Platform platform = startPlatform({});
  ASSERT_EQ(platform.notices.size(), 1U);
  EXPECT_THAT(platform.notices[0].toStdString(), HasSubstr("\"unplugged\""));
  auto player = opened(platform.makeNotePlayer());
  EXPECT_THAT(sinksPlayedInto(), ElementsAre(kFirstSink));

  ASSERT_FALSE(pactl({"load-module", "module-null-sink", "sink_name=unplugged"}).isEmpty());
  EXPECT_THAT(sinksPlayedIntoOnceItIs("unplugged"), ElementsAre("unplugged"));
}

// ZUMORI's own PipeWire output on a PipeWire of the test's own with a second sink: the player hears
// a sink by recording its monitor while it plays a note.
class ChosenPipeWireDevice : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED(PipeWireServer::kProgram);
    ASSERT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("config"));
    ASSERT_TRUE(leaveOnlyPulseAudio(environment_, dir_));
    ASSERT_TRUE(server_.start()) << "PipeWire did not start";
    environment_.set("PIPEWIRE_REMOTE", server_.socket());
    environment_.set("PULSE_SERVER", server_.pulseAddress());
  }

  // How loud a note the player plays is on the sink of that name.
  double loudnessOfANoteOn(NotePlayer& player, const char* sink) {
    const std::vector<float> heard =
        server_.record(kListened, [&player] { player.playNote(kA4, 100); }, QString::fromLatin1(sink));
    player.playNote(kA4, 0);
    return listening::rms(heard);
  }

  QTemporaryDir dir_;
  ScopedEnvironment environment_;
  CommandLine commandLine_;
  QCoreApplication application_{commandLine_.argc, commandLine_.argv};
  PipeWireServer server_{{{QString::fromLatin1(kSecondPipeWireSink), QStringLiteral("Second")}}};
};

TEST_F(ChosenPipeWireDevice, BothSinksAreListedAfterTheDefault) {
  const std::vector<OutputDevice> devices = outputDevices(AudioDriver::PipeWire);
  ASSERT_GE(devices.size(), 3U);
  EXPECT_EQ(devices[0].name, "");
  // A sink without a description is described by its name. A machine with sound cards adds its own.
  EXPECT_THAT(std::vector(devices.begin() + 1, devices.end()),
              IsSupersetOf({OutputDevice{PipeWireServer::kDefaultSink, PipeWireServer::kDefaultSink},
                            OutputDevice{kSecondPipeWireSink, "Second"}}));
  EXPECT_EQ(std::count(devices.begin(), devices.end(), OutputDevice{"", devices[0].description}), 1)
      << "the default is listed once, first";
}

TEST_F(ChosenPipeWireDevice, APlayerPinnedToTheSecondSinkIsHeardThereAndNotOnTheDefault) {
  auto player = opened(
      std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PipeWire, kSecondPipeWireSink}),
      "pipewire");
  EXPECT_GT(loudnessOfANoteOn(*player, kSecondPipeWireSink), kSilentSink);
  EXPECT_LT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
}

// Chosen in the preferences while playing: the next note is heard on the sink chosen, and not on
// the one before.
TEST_F(ChosenPipeWireDevice, ASinkChosenWhilePlayingIsPlayedIntoFromTheNextNote) {
  auto player = opened(std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PipeWire}),
                       "pipewire");
  ASSERT_GT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
  auto& fluid = dynamic_cast<FluidPlayer&>(*player);
  fluid.setOutput(AudioDriver::PipeWire, kSecondPipeWireSink);
  ASSERT_TRUE(QTest::qWaitFor([&fluid] { return fluid.outputDescription() != "none"; }, kOpensWithinMs))
      << "no output opened on the sink chosen";
  EXPECT_TRUE(heardWithinTries([&] { return loudnessOfANoteOn(*player, kSecondPipeWireSink); }))
      << "not heard on the sink chosen";
  EXPECT_LT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
}

TEST_F(ChosenPipeWireDevice, AnUnpinnedPlayerFollowsTheDesktopsDefault) {
  auto player = opened(std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PipeWire}),
                       "pipewire");
  EXPECT_GT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
  pactl({"set-default-sink", kSecondPipeWireSink});
  ASSERT_EQ(pactl({"get-default-sink"}).trimmed(), kSecondPipeWireSink);
  // The session manager moves the stream, a moment after the default changes.
  EXPECT_TRUE(heardWithinTries([&] { return loudnessOfANoteOn(*player, kSecondPipeWireSink); }))
      << "not heard on the new default";
  EXPECT_LT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
}

// The sink the player chose goes away while ZUMORI plays (a headset unplugged): the sound goes on
// through the desktop's default, and back to the chosen sink when it comes again.
TEST_F(ChosenPipeWireDevice, APinnedSinkThatGoesAwayWhilePlayingLeavesTheSoundOnTheDefaultUntilItIsBack) {
  constexpr char kHeadset[] = "zumori-headset";
  const QString module =
      pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(kHeadset)}).trimmed();
  ASSERT_FALSE(module.isEmpty());
  auto player = opened(
      std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::PipeWire, kHeadset}), "pipewire");
  ASSERT_GT(loudnessOfANoteOn(*player, kHeadset), kSilentSink);
  pactl({"unload-module", module});
  ASSERT_THAT(pactl({"list", "short", "sinks"}).toStdString(), Not(HasSubstr(kHeadset)));

  EXPECT_TRUE(heardWithinTries([&] { return loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink); }))
      << "silent on the default once the chosen sink went away";

  // Plugged back in: the sound goes back to it.
  ASSERT_FALSE(pactl({"load-module", "module-null-sink", QStringLiteral("sink_name=%1").arg(kHeadset)}).isEmpty());
  EXPECT_TRUE(heardWithinTries([&] { return loudnessOfANoteOn(*player, kHeadset); }))
      << "not back on the chosen sink once it came again";
  EXPECT_LT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);
}

TEST_F(ChosenPipeWireDevice, ARememberedSinkStillThereIsPlayedIntoAtTheNextStart) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::PipeWire, .audioDevice = kSecondPipeWireSink});
  Platform platform = startPlatform({});
  EXPECT_TRUE(platform.notices.empty());
  auto player = opened(platform.makeNotePlayer(), "pipewire");
  EXPECT_GT(loudnessOfANoteOn(*player, kSecondPipeWireSink), kSilentSink);
}

// A headset chosen before and plugged in only after ZUMORI started.
TEST_F(ChosenPipeWireDevice, ARememberedSinkGoneAtTheNextStartIsTheDefaultWithOneNoticeUntilItComes) {
  savePreferences(*openPreferences(), {.audioDriver = AudioDriver::PipeWire, .audioDevice = "unplugged"});
  Platform platform = startPlatform({});
  ASSERT_EQ(platform.notices.size(), 1U);
  EXPECT_THAT(platform.notices[0].toStdString(), HasSubstr("\"unplugged\""));
  auto player = opened(platform.makeNotePlayer(), "pipewire");
  EXPECT_GT(loudnessOfANoteOn(*player, PipeWireServer::kDefaultSink), kSilentSink);

  ASSERT_FALSE(pactl({"load-module", "module-null-sink", "sink_name=unplugged"}).isEmpty());
  EXPECT_TRUE(heardWithinTries([&] { return loudnessOfANoteOn(*player, "unplugged"); }))
      << "not on the chosen sink once it came";
}

TEST_F(ChosenPipeWireDevice, AServerThatStoppedAnsweringListsOnlyTheDefaultWithinTheLimit) {
  server_.freeze();
  const auto started = std::chrono::steady_clock::now();
  const std::vector<OutputDevice> devices = outputDevices(AudioDriver::PipeWire);
  const auto took = std::chrono::steady_clock::now() - started;
  server_.thaw();
  EXPECT_THAT(devices, ElementsAre(Field(&OutputDevice::name, "")));
  EXPECT_LT(took, kDeviceListingLimit + kListingLateBy);
}

TEST(PipeWireDevices, AServerThatIsNotThereListsOnlyTheDefault) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ScopedEnvironment environment;
  environment.set("PIPEWIRE_REMOTE", folder.filePath("no-pipewire").toStdString());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THAT(outputDevices(AudioDriver::PipeWire), ElementsAre(Field(&OutputDevice::name, "")));
  EXPECT_LE(std::chrono::steady_clock::now() - started, kDeviceListingLimit);
}

// A JACK client with audio inputs only, as a recorder is: "<name>:in_1" and on.
class JackInputs {
public:
  JackInputs(const char* name, int count) {
    const JackClientTurn turn;  // beside ZUMORI's own JACK clients, in the same process
    client_ = jack_client_open(name, JackNoStartServer, nullptr);
    if (client_ == nullptr) {
      return;
    }
    for (int input = 1; input <= count; ++input) {
      jack_port_register(client_, ("in_" + std::to_string(input)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_activate(client_);
  }
  ~JackInputs() {
    if (client_ != nullptr) {
      const JackClientTurn turn;
      jack_client_close(client_);
    }
  }
  JackInputs(const JackInputs&) = delete;
  JackInputs& operator=(const JackInputs&) = delete;
  bool isOpen() const { return client_ != nullptr; }

private:
  jack_client_t* client_ = nullptr;
};

// JACK's playback ports on a JACK server of the test's own with four of them, as a sound card with
// two stereo outputs has, and the test's own ear, a client with one input, as a recorder is.
class ChosenJackPorts : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_UNLESS_INSTALLED("jackd");
    // Before any JACK client opens: the library holds on to the first server it was pointed at.
    environment_.set("JACK_DEFAULT_SERVER", server_.name());
    ASSERT_TRUE(server_.start(4)) << "jackd did not start";
    ear_.emplace();
    ASSERT_TRUE(ear_->isOpen());
  }
  void TearDown() override { ear_.reset(); }

  static std::unique_ptr<NotePlayer> openedOn(const std::string& ports) {
    return opened(std::make_unique<FluidPlayer>(OutputChoice{AudioOutput::Device, AudioDriver::Jack, ports}), "jack");
  }
  using Joins = std::vector<std::vector<std::string>>;
  // What ZUMORI's left and right outputs are joined to.
  Joins joins() const { return {ear_->joinedTo("zumori:left"), ear_->joinedTo("zumori:right")}; }
  // The same, once it is what is wanted, or after kOpensWithinMs.
  Joins joinsOnceThey(const Joins& wanted) const {
    for (int waited = 0; waited < kOpensWithinMs && joins() != wanted; waited += 50) {
      QTest::qWait(50);
    }
    return joins();
  }

  ScopedEnvironment environment_;
  CommandLine commandLine_;
  QCoreApplication application_{commandLine_.argc, commandLine_.argv};
  JackServer server_;
  std::optional<JackEar> ear_;
};

TEST_F(ChosenJackPorts, EveryClientsInputsAreListedTwoByTwoAfterTheDefault) {
  EXPECT_THAT(outputDevices(AudioDriver::Jack),
              ElementsAre(Field(&OutputDevice::name, ""),
                          OutputDevice{"system:playback_1", "system: playback_1 + playback_2"},
                          OutputDevice{"system:playback_3", "system: playback_3 + playback_4"},
                          OutputDevice{"ear:in", "ear: in"}));
}

TEST_F(ChosenJackPorts, APlayerPinnedToAPairIsJoinedToItAloneAndAnUnpinnedOneToTheFirstPhysicalPair) {
  auto pinned = openedOn("system:playback_3");
  EXPECT_EQ(joins(), (Joins{{"system:playback_3"}, {"system:playback_4"}}));
  EXPECT_THAT(dynamic_cast<FluidPlayer&>(*pinned).outputDescription().toStdString(),
              HasSubstr("joined to system:playback_3 and system:playback_4"));
  pinned.reset();
  for (int waited = 0; waited < kOpensWithinMs && !ear_->joinedTo("zumori:left").empty(); waited += 50) {
    QTest::qWait(50);
  }
  auto unpinned = openedOn("");
  EXPECT_EQ(joins(), (Joins{{"system:playback_1"}, {"system:playback_2"}}));
}

// A recorder's single input hears both sides, and what ZUMORI plays reaches it.
TEST_F(ChosenJackPorts, APlayerPinnedToARecordersInputIsHeardThere) {
  auto player = openedOn(ear_->input());
  EXPECT_EQ(joins(), (Joins{{ear_->input()}, {ear_->input()}}));
  ear_->take();
  player->playNote(kA4, 100);
  QTest::qWait(static_cast<int>(kListened.count()));
  player->playNote(kA4, 0);
  EXPECT_GT(listening::rms(ear_->take()), kSilentSink);
}

// Another program starting or quitting (a tuner, a recorder of another take) leaves ZUMORI joined as
// it was: not parted from its pair for a moment, which would be a gap in what is heard.
TEST_F(ChosenJackPorts, APinnedPlayerStaysJoinedWhileOtherProgramsComeAndGo) {
  auto player = openedOn(ear_->input());
  ASSERT_EQ(joins(), (Joins{{ear_->input()}, {ear_->input()}}));
  for (int comings = 0; comings < 5; ++comings) {
    JackInputs other("tuner", 2);
    ASSERT_TRUE(other.isOpen());
    QTest::qWait(50);
  }
  QTest::qWait(200);
  EXPECT_EQ(ear_->partings(), 0);
  EXPECT_EQ(joins(), (Joins{{ear_->input()}, {ear_->input()}}));
}

// The program the player chose is not running (or the card not plugged in): ZUMORI plays into the
// system's playback, as unpinned, and says so; it moves to the chosen ports when they come, and back
// to the system's playback when they go.
TEST_F(ChosenJackPorts, PortsThatAreNotThereLeaveTheSoundOnTheSystemsPlaybackUntilTheyCome) {
  auto player = openedOn("recorder:in_1");
  EXPECT_EQ(joins(), (Joins{{"system:playback_1"}, {"system:playback_2"}}));
  EXPECT_THAT(dynamic_cast<FluidPlayer&>(*player).outputDescription().toStdString(),
              HasSubstr("\"recorder:in_1\" are not there"));
  auto recorder = std::make_optional<JackInputs>("recorder", 2);
  ASSERT_TRUE(recorder->isOpen());
  EXPECT_EQ(joinsOnceThey({{"recorder:in_1"}, {"recorder:in_2"}}), (Joins{{"recorder:in_1"}, {"recorder:in_2"}}));
  recorder.reset();
  EXPECT_EQ(joinsOnceThey({{"system:playback_1"}, {"system:playback_2"}}),
            (Joins{{"system:playback_1"}, {"system:playback_2"}}));
}

// The server restarts (a desktop session, a patchbay's "restart"): the output opens again, joined
// to the chosen pair again.
TEST_F(ChosenJackPorts, APinnedPlayerIsJoinedToItsPairAgainAfterTheServerRestarts) {
  auto player = openedOn("system:playback_3");
  ASSERT_EQ(joins(), (Joins{{"system:playback_3"}, {"system:playback_4"}}));
  auto& fluid = dynamic_cast<FluidPlayer&>(*player);
  QSignalSpy told(&fluid, &FluidPlayer::problem);
  ear_.reset();
  server_.stop();
  // The loss is noticed by the first note that is not heard, once its deadline has passed.
  player->playNote(kA4, 100);
  player->playNote(kA4, 0);
  fluid.outputWatch().deadlinePassed();
  ASSERT_TRUE(!told.isEmpty() || told.wait(kOpensWithinMs)) << "the server's stop was never noticed";
  ASSERT_TRUE(server_.start(4));
  ear_.emplace();
  EXPECT_EQ(joinsOnceThey({{"system:playback_3"}, {"system:playback_4"}}),
            (Joins{{"system:playback_3"}, {"system:playback_4"}}));
}

// ALSA's playback devices as a configuration of the test's own names them.
class AlsaDevices : public ::testing::Test {
protected:
  // Makes text the whole of ALSA's configuration for this test.
  void configure(const char* text) {
    ASSERT_TRUE(folder_.isValid());
    QFile config(folder_.filePath("asound.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(text);
    config.close();
    environment_.set("ALSA_CONFIG_PATH", config.fileName().toStdString());
  }

  QTemporaryDir folder_;  // first made, last gone: the player reads its ALSA configuration until it goes
  ScopedEnvironment environment_;
};

TEST_F(AlsaDevices, AreListedAfterTheDefaultWithTheirDescriptions) {
  ASSERT_NO_FATAL_FAILURE(configure("pcm.!default { type null hint { show on description \"Default\" } }\n"
                                    "pcm.zumori_headphones { type null hint { show on description \"Headphones\" } }\n"));
  const std::vector<OutputDevice> devices = outputDevices(AudioDriver::Alsa);
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].name, "");
  EXPECT_THAT(devices, Contains(OutputDevice{"zumori_headphones", "Headphones"}));
  EXPECT_EQ(std::count_if(devices.begin(), devices.end(), [](const OutputDevice& device) {
              return device.name == "default";
            }), 0) << "the default is listed once, first";
}

// A chosen ALSA device is the one the output opens: here the only one that can, the default
// being a card that does not exist.
TEST_F(AlsaDevices, AChosenOneIsTheOneOpened) {
  ASSERT_NO_FATAL_FAILURE(configure("pcm.!default { type hw card 99 }\npcm.zumori_headphones { type null }\n"));
  CommandLine commandLine;
  QCoreApplication application{commandLine.argc, commandLine.argv};
  auto player = opened(std::make_unique<FluidPlayer>(
                           OutputChoice{AudioOutput::Device, AudioDriver::Alsa, "zumori_headphones"}),
                       "alsa");
}

}  // namespace

#include "sound/sound_servers.h"

#include "threads/jack_clients.h"

#include <jack/jack.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int kStartTimeoutMs = 10'000;
constexpr int kPollMs = 50;
constexpr int kRecordingStartsMs = 5'000;

constexpr int kStopMs = 5'000;

// Asks the server to stop, as its user would, and kills it if it does not.
void stop(QProcess& process) {
  if (process.state() != QProcess::NotRunning) {
    ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
    process.terminate();
    if (!process.waitForFinished(kStopMs)) {
      process.kill();
      process.waitForFinished(kStopMs);
    }
  }
}

void crash(QProcess& process) {
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(kStopMs);
  }
}

// Runs the program until it succeeds, saying expected when one is given; false if it never does.
bool answers(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments,
             const QByteArray& expected = {}) {
  for (int waited = 0; waited < kStartTimeoutMs; waited += kPollMs) {
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    if (probe.waitForFinished(kStartTimeoutMs) && probe.exitStatus() == QProcess::NormalExit &&
        probe.exitCode() == 0 && probe.readAllStandardOutput().contains(expected)) {
      return true;
    }
    QTest::qWait(kPollMs);
  }
  return false;
}

// Records the named source, mono, from when play() runs until length after.
std::vector<float> recordFrom(const QProcessEnvironment& environment, const QString& source, const QString& file,
                              std::chrono::milliseconds length, const std::function<void()>& play) {
  QFile::remove(file);
  QProcess recorder;
  recorder.setProcessEnvironment(environment);
  recorder.setStandardOutputFile(file);
  recorder.start(QStringLiteral("parec"), {"--raw", "--format=float32le", "--rate=48000", "--channels=1",
                                           "--latency-msec=20", "--device=" + source});
  // A sink's monitor streams silence as soon as the recorder is connected.
  for (int waited = 0; waited < kRecordingStartsMs && QFileInfo(file).size() == 0; waited += kPollMs) {
    QTest::qWait(kPollMs);
  }
  // From the moment play() starts: what the recorder caught while it connected is not the player's.
  const qint64 from = QFileInfo(file).size() / qint64(sizeof(float)) * qint64(sizeof(float));
  play();
  QTest::qWait(static_cast<int>(length.count()));
  recorder.terminate();
  recorder.waitForFinished(kStartTimeoutMs);
  stop(recorder);
  QFile recorded(file);
  std::vector<float> sound;
  if (recorded.open(QIODevice::ReadOnly)) {
    recorded.seek(from);
    const QByteArray bytes = recorded.readAll();
    sound.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(sound.data(), bytes.constData(), sound.size() * sizeof(float));
  }
  return sound;
}

}  // namespace

PulseServer::PulseServer() = default;

PulseServer::~PulseServer() { stop(server_); }

QProcessEnvironment PulseServer::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), folder_.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
  environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(pulseAddress()));
  return environment;
}

std::string PulseServer::pulseAddress() const { return "unix:" + folder_.filePath(QStringLiteral("sound")).toStdString(); }

bool PulseServer::start() {
  stop(server_);
  server_.setProcessEnvironment(environment());
  server_.setStandardOutputFile(folder_.filePath(QStringLiteral("server.log")));
  server_.setStandardErrorFile(folder_.filePath(QStringLiteral("server.log")), QIODevice::Append);
  server_.start(QStringLiteral(ZUMORI_TEST_PULSEAUDIO), {folder_.filePath(QStringLiteral("sound"))});
  return server_.waitForStarted(kStartTimeoutMs) && answers(environment(), QStringLiteral("pactl"), {"info"});
}

void PulseServer::kill() { crash(server_); }

void PulseServer::freeze() { ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP); }

void PulseServer::thaw() { ::kill(static_cast<pid_t>(server_.processId()), SIGCONT); }

std::vector<float> PulseServer::record(std::chrono::milliseconds length, const std::function<void()>& play) {
  return recordFrom(environment(), QStringLiteral("null.monitor"), folder_.filePath(QStringLiteral("recorded.raw")),
                    length, play);
}

// A null sink, made by PipeWire itself from its configuration, as a desktop's virtual sinks are,
// with more of its properties, one a line.
QString nullSink(const QString& name, const QString& more) {
  return QStringLiteral(R"(
  { factory = adapter
    args = {
      factory.name   = support.null-audio-sink
      node.name      = "%1"
      media.class    = Audio/Sink
      audio.position = [ FL FR ]
      audio.rate     = 48000
      object.linger  = true
%2    }
  })").arg(name, more);
}

// The session manager makes the sink of the highest priority the default: the default sink's is
// above the others', which have none.
constexpr char kDefaultSinkPriority[] = "      priority.session = 2000\n";

PipeWireServer::PipeWireServer(const std::vector<NullSink>& moreSinks)
    : temporary_(std::in_place), folder_(temporary_->path()), defaultSink_(QString::fromLatin1(kDefaultSink)) {
  writeSinks(moreSinks);
}

PipeWireServer::PipeWireServer(const QString& folder, const QString& defaultSink, const std::vector<NullSink>& moreSinks)
    : folder_(folder), defaultSink_(defaultSink) {
  writeSinks(moreSinks);
}

void PipeWireServer::writeSinks(const std::vector<NullSink>& moreSinks) const {
  QString sinks = nullSink(defaultSink_, QString::fromLatin1(kDefaultSinkPriority));
  for (const NullSink& sink : moreSinks) {
    sinks += nullSink(sink.name, sink.description.isEmpty()
                                     ? QString()
                                     : QStringLiteral("      node.description = \"%1\"\n").arg(sink.description));
  }
  QDir(folder_).mkpath(QStringLiteral("config/pipewire/pipewire.conf.d"));
  QFile file(in(QStringLiteral("config/pipewire/pipewire.conf.d/zumori-null-sinks.conf")));
  if (file.open(QIODevice::WriteOnly)) {
    file.write(QStringLiteral("context.objects = [%1\n]\n").arg(sinks).toUtf8());
  }
}

QString PipeWireServer::in(const QString& name) const { return QDir(folder_).filePath(name); }

PipeWireServer::~PipeWireServer() {
  stop();
  ::stop(bus_);
}

QProcessEnvironment PipeWireServer::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // What the test points its player at is not where the server makes its socket.
  environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
  environment.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
  environment.insert(QStringLiteral("HOME"), folder_);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), in(QStringLiteral("config")));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + in(QStringLiteral("bus")));
  environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(pulseAddress()));
  return environment;
}

std::string PipeWireServer::pulseAddress() const {
  return "unix:" + in(QStringLiteral("pulse/native")).toStdString();
}

bool PipeWireServer::startProcess(QProcess& process, const QString& program, const QStringList& arguments) {
  process.setProcessEnvironment(environment());
  process.setStandardOutputFile(in(program + QStringLiteral(".log")), QIODevice::Append);
  process.setStandardErrorFile(in(program + QStringLiteral(".log")), QIODevice::Append);
  process.start(program, arguments);
  return process.waitForStarted(kStartTimeoutMs);
}

bool PipeWireServer::start() {
  stop();
  if (bus_.state() == QProcess::NotRunning &&
      !startProcess(bus_, QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--address=unix:path=" + in(QStringLiteral("bus"))})) {
    return false;
  }
  // WirePlumber gives up at once on a server whose socket does not answer yet, and without it no
  // stream is ever linked: it starts once the server answers, as systemd starts it behind the socket.
  // A stream that comes before WirePlumber has taken in the sink is told there is none: the server
  // is up once WirePlumber has made the sink the default.
  return startProcess(pipewire_, QStringLiteral("pipewire"), {}) &&
         answers(environment(), QStringLiteral("pw-cli"), {"info", "0"}) &&
         startProcess(sessionManager_, QStringLiteral("wireplumber"), {}) &&
         startProcess(pulseService_, QStringLiteral("pipewire-pulse"), {}) &&
         answers(environment(), QStringLiteral("pactl"), {"info"}) &&
         answers(environment(), QStringLiteral("pw-metadata"), {"-n", "default", "0", "default.audio.sink"},
                 defaultSink_.toUtf8());
}

void PipeWireServer::stop() {
  ::stop(pulseService_);
  ::stop(sessionManager_);
  ::stop(pipewire_);
}

void PipeWireServer::kill() { crash(pipewire_); }

void PipeWireServer::stopSessionManager() { ::stop(sessionManager_); }

void PipeWireServer::freeze() { ::kill(static_cast<pid_t>(pipewire_.processId()), SIGSTOP); }

void PipeWireServer::thaw() { ::kill(static_cast<pid_t>(pipewire_.processId()), SIGCONT); }

std::vector<float> PipeWireServer::record(std::chrono::milliseconds length, const std::function<void()>& play,
                                          const QString& sink) {
  return recordFrom(environment(), (sink.isEmpty() ? defaultSink_ : sink) + QStringLiteral(".monitor"),
                    in(QStringLiteral("recorded.raw")),
                    length, play);
}

JackEar::JackEar() {
  // Looking for a server that is not up yet is what the test does: no need to say so each time.
  jack_set_error_function([](const char*) {});
  jack_status_t status{};
  const JackClientTurn turn;  // beside ZUMORI's own JACK clients, in the same process
  client_ = jack_client_open("ear", JackNoStartServer, &status);
  if (client_ == nullptr) {
    return;
  }
  port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client_, &JackEar::process, this);
  jack_set_port_connect_callback(
      client_,
      [](jack_port_id_t, jack_port_id_t, int connected, void* self) {
        if (connected == 0) {
          ++static_cast<JackEar*>(self)->partings_;
        }
      },
      this);
  jack_activate(client_);
}

JackEar::~JackEar() {
  if (client_ != nullptr) {
    const JackClientTurn turn;
    jack_client_close(client_);
  }
}

int JackEar::process(unsigned frames, void* self) {
  auto& ear = *static_cast<JackEar*>(self);
  const auto* samples = static_cast<const float*>(jack_port_get_buffer(ear.port_, frames));
  {
    const std::lock_guard lock(ear.mutex_);
    ear.heard_.insert(ear.heard_.end(), samples, samples + frames);
  }
  ear.heardMore_.notify_all();
  return 0;
}

bool JackEar::listenTo(const std::string& prefix) {
  if (client_ == nullptr) {
    return false;
  }
  const char** ports = jack_get_ports(client_, (prefix + ".*").c_str(), nullptr, JackPortIsOutput);
  if (ports == nullptr) {
    return false;
  }
  const bool joined = jack_connect(client_, ports[0], jack_port_name(port_)) == 0;
  jack_free(ports);
  return joined;
}

std::vector<std::string> JackEar::joinedTo(const std::string& port) const {
  std::vector<std::string> names;
  const jack_port_t* found = client_ != nullptr ? jack_port_by_name(client_, port.c_str()) : nullptr;
  if (found == nullptr) {
    return names;
  }
  const char** joined = jack_port_get_all_connections(client_, found);
  for (const char** name = joined; name != nullptr && *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  jack_free(joined);
  std::sort(names.begin(), names.end());
  return names;
}

std::string JackEar::input() const { return port_ != nullptr ? jack_port_name(port_) : std::string(); }

std::vector<float> JackEar::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(heard_, {});
}

std::vector<float> JackEar::takeWithin(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  heardMore_.wait_for(lock, limit, [this] { return !heard_.empty(); });
  return std::exchange(heard_, {});
}

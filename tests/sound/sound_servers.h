#pragma once
// Real sound servers a test starts for itself, each on its own socket or name, stopped by PID, and
// ears on them: PulseAudio playing into a null sink, and JACK on its dummy back end.
#include "jack_server.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct _jack_client;
struct _jack_port;

class PulseServer {
public:
  static constexpr const char* kProgram = "pulseaudio";

  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Starts the server (again) on the same socket and waits until it answers; false if it never did.
  bool start();
  void kill();    // at once, as a crash would
  void freeze();  // it stops answering, its socket still there
  void thaw();
  // Where a client finds it: PULSE_SERVER's value.
  std::string pulseAddress() const;
  // Records what the server plays, mono, from when play() runs until length after.
  std::vector<float> record(std::chrono::milliseconds length, const std::function<void()>& play);

private:
  QProcessEnvironment environment() const;

  QTemporaryDir folder_;
  QProcess server_;
};

// A null sink of a PipeWireServer's besides its default one: its node.name, and its
// node.description when not empty.
struct NullSink {
  QString name;
  QString description;
};

// PipeWire as a desktop runs it, private to the test: the server with null sinks made through an
// adapter in a pipewire.conf.d file, WirePlumber on a session bus of its own, and the PulseAudio
// service, all in one runtime folder.
class PipeWireServer {
public:
  static constexpr const char* kProgram = "pipewire-pulse";
  // The sink the server plays into by default; it has no description.
  static constexpr const char* kDefaultSink = "zumori-null";

  // The default sink, and more sinks after it that never become the default, in a folder of its
  // own that goes with it.
  explicit PipeWireServer(const std::vector<NullSink>& moreSinks = {});
  // The same in folder, which is left as it is, with defaultSink as the default sink.
  PipeWireServer(const QString& folder, const QString& defaultSink, const std::vector<NullSink>& moreSinks);
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  // Starts the server, its session manager and its PulseAudio service (again), and waits until the
  // service answers.
  bool start();
  // Stops all three, as `systemctl --user stop pipewire pipewire-pulse wireplumber` would.
  void stop();
  // Kills the server at once, as a crash or an update that replaces it does; its session manager
  // and PulseAudio service are left to find it gone.
  void kill();
  void freeze();  // the server stops answering, its socket still there
  void thaw();
  // Stops the session manager alone, as one that died does: nothing links a new stream any more.
  void stopSessionManager();
  // Where a PulseAudio client finds the service.
  std::string pulseAddress() const;
  // Where a PipeWire client finds the server: PIPEWIRE_REMOTE's value.
  std::string socket() const { return in(QStringLiteral("pipewire-0")).toStdString(); }
  // Records what the server plays into the sink of that name (the default sink when none is
  // given), mono, from when play() runs until length after.
  std::vector<float> record(std::chrono::milliseconds length, const std::function<void()>& play,
                            const QString& sink = {});
  // The environment the server and its tools run in, which reaches it.
  QProcessEnvironment environment() const;

private:
  QString in(const QString& name) const;
  bool startProcess(QProcess& process, const QString& program, const QStringList& arguments);
  void writeSinks(const std::vector<NullSink>& moreSinks) const;

  std::optional<QTemporaryDir> temporary_;
  QString folder_;
  QString defaultSink_;
  QProcess bus_;
  QProcess pipewire_;
  QProcess sessionManager_;
  QProcess pulseService_;
};

// A JACK client of the test's own that records what another client plays, on the server
// JACK_DEFAULT_SERVER names.
class JackEar {
public:
  JackEar();
  ~JackEar();
  JackEar(const JackEar&) = delete;
  JackEar& operator=(const JackEar&) = delete;

  bool isOpen() const { return client_ != nullptr; }
  // Joins the first output port whose name starts with prefix to the ear; false when there is none.
  bool listenTo(const std::string& prefix);
  // The ports joined to the port of that full name, sorted.
  std::vector<std::string> joinedTo(const std::string& port) const;
  // The ear's own input port's full name, which other clients can join to.
  std::string input() const;
  // What was heard since the last call.
  std::vector<float> take();
  // What was heard since the last call, waiting for JACK's next period when nothing was yet, up to
  // limit: empty only when the server played nothing as long.
  std::vector<float> takeWithin(std::chrono::milliseconds limit);
  // How many partings of ports JACK told the ear of since it opened: its own input's, at least.
  int partings() const { return partings_.load(); }

private:
  static int process(unsigned frames, void* self);

  _jack_client* client_ = nullptr;
  _jack_port* port_ = nullptr;
  std::mutex mutex_;
  std::condition_variable heardMore_;
  std::vector<float> heard_;
  std::atomic<int> partings_{0};
};

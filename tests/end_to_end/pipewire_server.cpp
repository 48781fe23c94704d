// The tests' PipeWire for the shell tests: the very one the C++ tests start (PipeWireServer), in
// the folder $1 with the null sinks $2 (the default) and $3 on. Once its PulseAudio service answers
// with the default sink, it prints the environment that reaches it as shell lines, then "ready".
// SIGTERM stops it all; SIGUSR1 kills the server at once first, as a crash or an update that
// replaces it does, and then stops its session manager and PulseAudio service.
#include "sound/sound_servers.h"

#include <QCoreApplication>
#include <QDir>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

namespace {

int wakeUp[2] = {-1, -1};

void told(int signal) {
  const char which = signal == SIGUSR1 ? 'k' : 's';
  [[maybe_unused]] const ssize_t written = write(wakeUp[1], &which, 1);
}

// A value as a shell word, whatever it holds.
std::string quoted(const QString& value) {
  std::string word = "'";
  for (const char c : value.toStdString()) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " FOLDER DEFAULT_SINK [SINK...]\n";
    return 2;
  }
  // A handler, not a blocked signal: the servers started below must not inherit a blocked SIGTERM.
  if (pipe(wakeUp) != 0) {
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = told;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);

  QCoreApplication application(argc, argv);
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(folder);
  std::vector<NullSink> more;
  for (int i = 3; i < argc; ++i) {
    more.push_back({QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i])});
  }
  PipeWireServer server(folder, QString::fromLocal8Bit(argv[2]), more);
  if (!server.start()) {
    std::cerr << "PipeWire did not come up with " << argv[2] << " as its default sink; its logs are in " << argv[1]
              << "\n";
    return 1;
  }
  const QProcessEnvironment environment = server.environment();
  for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"}) {
    std::cout << "export " << name << '=' << quoted(environment.value(QString::fromLatin1(name))) << '\n';
  }
  std::cout << "unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR\nready" << std::endl;

  char which = 0;
  while (read(wakeUp[0], &which, 1) < 0 && errno == EINTR) {
  }
  if (which == 'k') {
    server.kill();
  }
  return 0;  // the rest stop with the server's harness
}

#include "jack_server.h"

#include "child_process.h"

#include "threads/jack_clients.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace {

constexpr auto kStartLimit = 5s;
// How long a server may wait for one of the tests' JACK places (see jack_server.sh) before its start
// counts from then on: a place is given back when another test's server stops, within its test's
// time, and the longest JACK test holds one for about ten seconds.
constexpr auto kLongestWaitForAPlace = 90s;
constexpr int kStartAttempts = 3;
constexpr auto kStopLimit = 3s;
constexpr auto kPoll = 20ms;

void quiet(const char*) {}

// Whether the server of that name takes clients with its playbackPorts system playback ports there,
// whatever JACK_DEFAULT_SERVER says. A server that has just begun to take clients may not have its
// back end's ports yet: on a busy machine a client's ports came before them.
bool takesClients(const std::string& server, int playbackPorts) {
  const JackClientTurn turn;  // beside ZUMORI's own JACK clients, in the same process
  // Looking before the server is up makes the library complain about every socket it tried.
  auto* const complain = jack_error_callback;
  jack_set_error_function(&quiet);
  jack_client_t* client = jack_client_open("zumori test probe",
                                           static_cast<jack_options_t>(JackNoStartServer | JackServerName), nullptr,
                                           server.c_str());
  jack_set_error_function(complain);
  if (!client) {
    return false;
  }
  int ports = 0;
  if (const char** names = jack_get_ports(client, "^system:playback_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
    while (names[ports] != nullptr) {
      ++ports;
    }
    jack_free(names);
  }
  jack_client_close(client);
  return ports >= playbackPorts;
}

// Whether the process started is jackd yet: until then, its script waits for a place.
bool isJackd(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name == "jackd";
}

std::string jackdPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const auto end = std::min(folders.find(':', start), folders.size());
    auto candidate = folders.substr(start, end - start) + "/jackd";
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

bool JackServer::installed() { return !jackdPath().empty(); }

JackServer::JackServer() : name_("zumori-test-" + std::to_string(getpid())) {}

void JackServer::launch(int playbackPorts) {
  std::vector<std::string> arguments{ZUMORI_TEST_JACK_SERVER, name_, std::to_string(playbackPorts)};
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server goes with the test, however the test ends: a crashed or killed test must not
    // leave it running, since a machine takes only eight JACK servers at a time. Asked to stop,
    // it gives its place back.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
      _exit(1);
    }
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execve(argv.front(), argv.data(), environ);
    _exit(127);
  }
  if (pid_ < 0) {
    return;
  }
  const auto launched = std::chrono::steady_clock::now();
  auto end = launched + kStartLimit;
  while (std::chrono::steady_clock::now() < end && !ready_) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!isJackd(pid_) && now < launched + kLongestWaitForAPlace) {
      end = now + kStartLimit;  // still waiting for its place: the start counts from when it has one
    } else {
      ready_ = takesClients(name_, playbackPorts);
    }
    if (!ready_) {
      std::this_thread::sleep_for(kPoll);
    }
  }
}

bool JackServer::start(int playbackPorts) {
  stop();
  // Now and then jackd gave up at once (seen once, with another test's server starting beside it;
  // why is not known, its words go nowhere), and started again it comes up. A server still
  // running that does not take clients in time is not tried again: that is a fault worth seeing.
  for (int attempt = 1; attempt <= kStartAttempts && !ready_ && pid_ <= 0; ++attempt) {
    launch(playbackPorts);
  }
  return ready_;
}

void JackServer::stop() {
  // A frozen server is let go on first, so that it can hear that it is asked to stop.
  if (pid_ > 0) {
    kill(pid_, SIGCONT);
  }
  endChild(pid_, kStopLimit);
  ready_ = false;
}

JackServer::~JackServer() { stop(); }

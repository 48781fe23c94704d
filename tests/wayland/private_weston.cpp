/*
 * Runs a Weston compositor for the life of one object. The constructor makes a fresh runtime
 * folder, spawns Weston with it as XDG_RUNTIME_DIR and polls until the socket appears there. Once
 * the folder exists, every way out goes through stop(), called by hand before a throw because a
 * constructor that throws never has its destructor run.
 */
#include "private_weston.h"

#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;
constexpr auto kStopLimit = 5s;
constexpr auto kPoll = 20ms;

}  // namespace

PrivateWeston::PrivateWeston() {
  // mkdtemp writes over the six X's in place, so it needs this writable string.
  std::string folder = (std::filesystem::temp_directory_path() / "zumori-weston-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    throw std::runtime_error("no runtime folder for Weston");
  }
  runtime_ = folder;
  const std::string log = runtime_ + "/weston.log";
  const std::string socket = std::string("--socket=") + kSocket;
  std::vector<std::string> arguments = {ZUMORI_TEST_WESTON, socket};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // Weston's own environment: this process's, with the runtime folder its socket goes in.
  std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime_};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).rfind("XDG_RUNTIME_DIR=", 0) != 0) {
      environment.emplace_back(*variable);
    }
  }
  // Pointers are taken only once the list is complete, since growing it could move the strings
  // they point into.
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order added: standard error copies standard output after that has been
  // redirected.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int failed = posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    // A failed spawn leaves the id unspecified, so it's reset before stop() uses it.
    pid_ = -1;
    stop();
    throw std::runtime_error("Weston could not be started");
  }
  const std::filesystem::path socketPath = std::filesystem::path(runtime_) / kSocket;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(socketPath)) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      stop();
      throw std::runtime_error("Weston did not come up; see " + log);
    }
    std::this_thread::sleep_for(kPoll);
  }
}

PrivateWeston::~PrivateWeston() { stop(); }

void PrivateWeston::stop() {
  endChild(pid_, kStopLimit);
  // With an error code, a file that can't be removed doesn't throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(runtime_, ignored);
}

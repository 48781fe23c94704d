/*
 * Runs an Xvfb server for the tests and types on it. The constructor starts the server, reads the
 * display number from a pipe and only then connects to it; setxkbmap, run as a child, switches
 * layouts, and key events go through the XTEST extension. A constructor that throws gets no
 * destructor call, so each failure path cleans up by itself.
 */
#include "private_x.h"

#include "child_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;
constexpr auto kStopLimit = 5s;

// Takes the arguments by value because argv needs writable strings that live through the call. The
// list must not be empty, and the caller has to wait for the returned process.
pid_t spawn(std::vector<std::string> arguments, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv.front(), actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error(arguments.front() + " could not be started");
  }
  return pid;
}

}  // namespace

// Xlib's and the test extension's few calls, loaded from the libraries a desktop has: the tests
// need no development package of X for four functions.
struct PrivateX::XTest {
  // Display pointers are kept as void*, so these signatures must match Xlib's by hand; the
  // compiler cannot check them.
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* display = nullptr;
  void* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(void*) = nullptr;
  int (*sync)(void*, int) = nullptr;
  int (*fakeKeyEvent)(void*, unsigned, int, unsigned long) = nullptr;

  explicit XTest(const std::string& name) {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (x11 == nullptr || xtst == nullptr) {
      close();
      throw std::runtime_error("libX11 or libXtst is missing");
    }
    openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(x11, "XCloseDisplay"));
    sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
    fakeKeyEvent = reinterpret_cast<decltype(fakeKeyEvent)>(dlsym(xtst, "XTestFakeKeyEvent"));
    display = openDisplay(name.c_str());
    if (display == nullptr) {
      close();
      throw std::runtime_error("cannot open the X display " + name);
    }
  }
  // Copes with a half-built object, as the constructor calls it before throwing. The display
  // closes first, because closeDisplay is code inside libX11. Pointers are not reset, so call it
  // once.
  void close() {
    if (display != nullptr) {
      closeDisplay(display);
    }
    for (void* library : {xtst, x11}) {
      if (library != nullptr) {
        dlclose(library);
      }
    }
  }
};

PrivateX::PrivateX() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for Xvfb's display");
  }
  // Xvfb writes the display's number to the descriptor it is given, once it accepts clients.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy at descriptor 3 survives the exec, while the pipe's own ends close there through
  // O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  try {
    pid_ = spawn({ZUMORI_TEST_XVFB}, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
    ::close(pipe[1]);
    throw;
  }
  // Once the parent's write end is closed too, a dying server ends the pipe: read returns 0 and
  // the waitpid branch below notices.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // Collects digits up to the newline, so "99\n" gives display ":99". Each poll lasts 100 ms at
  // most, which keeps the deadline in view.
  for (char c = 0; c != '\n' && std::chrono::steady_clock::now() < deadline;) {
    pollfd ready{.fd = pipe[0], .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 100) == 1 && ::read(pipe[0], &c, 1) == 1) {
      number += c != '\n' ? std::string(1, c) : "";
    } else if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child has been reaped and its number may be reused, so stop() must not get it.
      pid_ = -1;
      break;
    }
  }
  ::close(pipe[0]);
  if (number.empty()) {
    stop();
    throw std::runtime_error("Xvfb did not come up");
  }
  display_ = ":" + number;
  try {
    xtest_ = new XTest(display_);
  } catch (...) {
    stop();
    throw;
  }
}

PrivateX::~PrivateX() { stop(); }

void PrivateX::stop() {
  // Disconnects before the server ends, since Xlib by default exits the whole process when its
  // connection breaks.
  if (xtest_ != nullptr) {
    xtest_->close();
    delete xtest_;
    xtest_ = nullptr;
  }
  endChild(pid_, kStopLimit);
}

void PrivateX::useLayout(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"setxkbmap", "-display", display_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(command, nullptr);
  int status = 0;
  // Waiting here means the new layout is in force before any key is pressed.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("setxkbmap could not switch the layout");
  }
}

void PrivateX::pressKey(unsigned keyCode) const {
  xtest_->fakeKeyEvent(xtest_->display, keyCode, 1, 0);
  xtest_->fakeKeyEvent(xtest_->display, keyCode, 0, 0);
  // Flushes both events and waits until the server has handled them, not until the application
  // has; the final 0 keeps queued events.
  xtest_->sync(xtest_->display, 0);
}

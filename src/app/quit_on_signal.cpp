#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end, for the handler: a signal handler may only touch what is async-signal-safe, so
// it writes one byte and the event loop does the rest.
volatile std::sig_atomic_t wakeFd = -1;

extern "C" void wake(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] const auto written = ::write(wakeFd, &byte, sizeof byte);
  errno = savedErrno;
}

void handle(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kQuitSignals) {
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
  if (wakeFd != -1) {
    throw std::logic_error("the quit signals are already caught");
  }
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("no pipe for the quit signals");
  }
  wakeFd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::signalled);
  handle(wake);
}

QuitOnSignal::~QuitOnSignal() {
  handle(SIG_DFL);
  wakeFd = -1;
  delete notifier_;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void QuitOnSignal::signalled() {
  std::array<char, 16> bytes{};
  while (::read(pipe_[0], bytes.data(), bytes.size()) > 0) {
  }
  QCoreApplication::quit();
}

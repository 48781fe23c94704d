#pragma once
// Ending a server a test started (Xvfb, Weston, JACK): asked politely first, then made to, and
// always reaped, so that no test leaves a process or a zombie behind.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Whether the child ended within the limit (and was reaped). Waits for its exit itself, through a
// descriptor that becomes readable when it ends, not by looking again and again.
inline bool endedWithin(pid_t pid, std::chrono::milliseconds limit) {
  // Through the system call: Debian 12's C library declares pidfd_open without C linkage.
  const int exit = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (exit < 0) {
    return waitpid(pid, nullptr, WNOHANG) == pid;  // already reaped, or not ours
  }
  pollfd ended{.fd = exit, .events = POLLIN, .revents = 0};
  const bool done = poll(&ended, 1, static_cast<int>(limit.count())) == 1;
  close(exit);
  return done && waitpid(pid, nullptr, 0) == pid;
}

// SIGTERM, and SIGKILL if it has not ended within the limit; pid is -1 after. Nothing when it is
// not a process id.
inline void endChild(pid_t& pid, std::chrono::milliseconds limit) {
  if (pid <= 0) {
    return;
  }
  kill(pid, SIGTERM);
  if (!endedWithin(pid, limit)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

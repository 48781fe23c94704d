#pragma once
// Ending a server a test started (Xvfb, Weston, JACK): asked politely first, then made to, and
// always reaped, so that no test leaves a process or a zombie behind.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// Whether the child ended within the limit (and was reaped).
inline bool endedWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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

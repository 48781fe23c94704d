#include "threads/thread_priority.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// A plain string, not a path object: an output's keeper that did not finish within its limit at
// quit is left running, and may still look here after exit has destroyed the process's statics.
constexpr std::string_view kThreads = "/proc/self/task";

}  // namespace

std::set<pid_t> threadsOfThisProcess() {
  std::set<pid_t> threads;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(kThreads), error)) {
    threads.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  }
  return threads;
}

int makeRealTime(const std::set<pid_t>& before, std::string_view name, int priority) {
  int made = 0;
  for (const pid_t thread : threadsOfThisProcess()) {
    if (before.contains(thread)) {
      continue;
    }
    std::ifstream comm(std::filesystem::path(kThreads) / std::to_string(thread) / "comm");
    std::string threadName;
    std::getline(comm, threadName);
    const sched_param parameters{.sched_priority = priority};
    if (threadName == name && sched_setscheduler(thread, SCHED_FIFO, &parameters) == 0) {
      ++made;
    }
  }
  return made;
}

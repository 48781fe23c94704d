#pragma once
// The threads of this process, and real-time scheduling for the ones a library starts without
// asking for it: a sound library's thread that wakes the render thread must be as prompt as it.
#include <sys/types.h>

#include <set>
#include <string_view>

std::set<pid_t> threadsOfThisProcess();
// Gives first-in-first-out real-time scheduling at priority to the threads named name that are not
// in before; how many it gave it to (none where the system refuses).
int makeRealTime(const std::set<pid_t>& before, std::string_view name, int priority);

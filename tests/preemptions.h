#pragma once
// Times the calling thread lost the processor to another without asking to wait. A call timed on
// the wall clock that was preempted in its course measures the machine's load, not the program:
// tests that bound how long a call waits leave such calls out. A call that waits for a lock, a
// file or another thread gives the processor up itself and is still counted.
#include <sys/resource.h>

inline long preemptions() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

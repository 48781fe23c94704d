#pragma once
// Memory as a program that ran a while hands it out: while a LoudAllocations lives, every block
// malloc gives comes filled with loud values (bytes 0xfe: floats of about -1.7e38, doubles of
// about -1.5e304), where fresh memory would hold zeros. glibc's own switch; under a sanitizer's
// allocator it does nothing, and the sanitizer fills blocks with its own pattern.
#include <malloc.h>

class LoudAllocations {
public:
  LoudAllocations() {
    mallopt(M_PERTURB, 0x01);
    // Large blocks too: glibc maps them fresh (zeros) only until a large block has been freed, and
    // a program that ran a while has freed many.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  }
  ~LoudAllocations() {
    mallopt(M_PERTURB, 0);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  }
  LoudAllocations(const LoudAllocations&) = delete;
  LoudAllocations& operator=(const LoudAllocations&) = delete;
};

#pragma once
// Counts the allocations of the whole test program through operator new, so that a test can
// show that a path allocates nothing.
#include <cstdint>

std::uint64_t allocationsSoFar();

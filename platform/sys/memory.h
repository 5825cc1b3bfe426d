#pragma once
#include <cstdint>

namespace plat {

// Physical memory available to new allocations without swapping (MemAvailable of
// /proc/meminfo). False when the system does not say.
bool QueryAvailablePhysicalMemory(uint64_t& bytes);

// The same parse over a given meminfo text (kB units as the kernel writes them).
bool ParseMemAvailable(const char* text, uint64_t& bytes);

// The process's resident set (the second field of /proc/self/statm, in pages). False when
// the system does not say.
bool QueryProcessResidentBytes(uint64_t& bytes);

}  // namespace plat

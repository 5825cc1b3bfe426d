#pragma once
// Live heap allocations of the calling thread, counted by the test program's operator new.
#include <cstdint>

namespace mwtest {
std::int64_t LiveAllocations();
}

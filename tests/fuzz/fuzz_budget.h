#pragma once
// The fuzz targets run under libFuzzer's memory limit (bench/fuzz/run.sh passes
// -rss_limit_mb=512): the image memory budget follows a machine of that size, so that the
// decoders refuse and reduce exactly as they would there.
#include <cstdint>

#include "core/base/image_budget.h"

namespace fuzzbudget {

// Half of what this answers is the image budget: 256 MiB.
constexpr uint64_t kFuzzAvailableBytes = 512ull << 20;

inline bool FuzzAvailableMemory(uint64_t& bytes) {
  bytes = kFuzzAvailableBytes;
  return true;
}

inline void Install() { vrellcore::SetAvailableMemoryQuery(FuzzAvailableMemory); }

}  // namespace fuzzbudget

/*
 * Limits the memory one archive entry may take to the smaller of a fixed maximum and a share of
 * the image budget.
 */
#include "core/archive/backend.h"

#include <algorithm>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"

namespace vrellarc::detail {

std::uint64_t EntryBlockLimit() {
  return std::min(kMaxEntryBytes, vrellcore::ImageMemoryBudget() / kEntryBudgetShare);
}

bool EntryBlockAllowed(std::uint32_t index, std::uint64_t size) {
  // A size equal to the limit passes; logged sizes are rounded down to whole MiB.
  const std::uint64_t limit = EntryBlockLimit();
  if (size <= limit) return true;
  perf::Log("extract", "refuse item=%u %lluMB over limit=%lluMB budget=%lluMB", index,
            static_cast<unsigned long long>(size >> 20), static_cast<unsigned long long>(limit >> 20),
            static_cast<unsigned long long>(vrellcore::ImageMemoryBudget() >> 20));
  return false;
}

}  // namespace vrellarc::detail

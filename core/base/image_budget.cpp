/*
 * Works out the budget afresh at each call: a usable environment value wins, otherwise the current
 * memory query feeds the halving rule. The replaceable query is the only state, held in an atomic
 * where null stands for the platform's.
 */
#include "core/base/image_budget.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/base/hooks.h"
#include "platform/sys/memory.h"

namespace vrellcore {

namespace {
constexpr uint64_t kMiB = 1048576ull;
constexpr uint64_t kFloor = 0x10000000ull;   // 256 MiB
constexpr uint64_t kCeiling = 0x80000000ull;  // 2 GiB

std::atomic<AvailableMemoryQuery> g_query{nullptr};
}  // namespace

AvailableMemoryQuery SetAvailableMemoryQuery(AvailableMemoryQuery query) {
  AvailableMemoryQuery old = g_query.exchange(query);
  // The result is not null even when the default was active, so it can be handed back later to
  // restore it.
  return old ? old : plat::QueryAvailablePhysicalMemory;
}

// 300 MiB available gives 256 MiB, 3 GiB gives 1.5 GiB, and 8 GiB gives 2 GiB.
uint64_t ImageBudgetFromAvailable(bool queried, uint64_t availableBytes) {
  if (!queried) return kCeiling;
  const uint64_t half = availableBytes / 2;
  if (half < kFloor) return kFloor;
  if (half > kCeiling) return kCeiling;
  return half;
}

bool QueryAvailableMemory(uint64_t& bytes) {
  // Loaded once, so the null test and the call see the same pointer even if another thread
  // replaces it.
  const AvailableMemoryQuery query = g_query.load();
  return query ? query(bytes) : plat::QueryAvailablePhysicalMemory(bytes);
}

uint64_t ImageMemoryBudget() {
  const char* env = vrellcore::HookText(vrellcore::Hook::ImageBudgetMb);
  if (env) {
    char buf[32];
    const size_t len = strnlen(env, sizeof buf);
    if (len >= 1 && len <= 31) {
      std::memcpy(buf, env, len);
      buf[len] = 0;
      // strtoull accepts a sign and wraps negatives; the budget wants digits only.
      const char* p = buf;
      while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
      uint64_t number = 0;
      // "-5", "+5" and "0" leave number at 0 and fall through to the memory rule; "20" is raised
      // to 64, and an overflowing number ends at 16384.
      if (*p >= '0' && *p <= '9') {
        errno = 0;
        const unsigned long long v = std::strtoull(p, nullptr, 10);
        number = (errno == ERANGE) ? UINT64_MAX : v;
      }
      if (number != 0) {
        if (number < 64) number = 64;
        if (number > 16384) number = 16384;
        return number * kMiB;
      }
    }
  }
  uint64_t avail = 0;
  const bool ok = QueryAvailableMemory(avail);
  return ImageBudgetFromAvailable(ok, avail);
}

}  // namespace vrellcore

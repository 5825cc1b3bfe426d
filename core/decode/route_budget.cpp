#include "core/decode/route_budget.h"

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"

namespace vrellcore {

uint64_t CodecPlaneBytes(uint64_t width, uint64_t height, uint32_t chromaQuarters, bool alpha, uint32_t bitDepth) {
  const uint64_t quarters = 4 + chromaQuarters + (alpha ? 4 : 0);
  const uint64_t bytesPerSample = bitDepth > 8 ? 2 : 1;
  return width * height * quarters * bytesPerSample / 4;
}

bool RouteFitsBudget(const char* tag, uint64_t width, uint64_t height, uint64_t bytes) {
  const uint64_t budget = ImageMemoryBudget();
  if (bytes <= budget) return true;
  perf::Log("decode", "%s budget-refuse %llux%llu needMB=%llu budgetMB=%llu", tag,
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
            static_cast<unsigned long long>(bytes >> 20), static_cast<unsigned long long>(budget >> 20));
  return false;
}

}  // namespace vrellcore

/*
 * Weighs a decode's estimated buffers against ImageMemoryBudget(), either choosing a block size
 * that brings them under it or refusing the route with a log line.
 */
#include "core/decode/route_budget.h"

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/png_reduce.h"

namespace vrellcore {

uint64_t CodecPlaneBytes(uint64_t width, uint64_t height, uint32_t chromaQuarters, bool alpha, uint32_t bitDepth) {
  // Counting in quarters of a luma plane keeps the sum in integers: 4:2:0 with alpha is 4 + 2 + 4
  // = 10, so 100 x 100 at 8 bits gives 25,000 bytes.
  const uint64_t quarters = 4 + chromaQuarters + (alpha ? 4 : 0);
  const uint64_t bytesPerSample = bitDepth > 8 ? 2 : 1;
  return width * height * quarters * bytesPerSample / 4;
}

uint32_t BoxReduction(uint64_t width, uint64_t height, uint32_t boxW, uint32_t boxH, bool thumb, uint64_t fullBytes,
                      uint64_t blockBytes) {
  const uint32_t k = thumb ? ReductionFactor(width, height, boxW, boxH) : CoveringFactor(width, height, boxW, boxH);
  if (k >= 2 || boxW == 0 || boxH == 0 || (width <= boxW && height <= boxH)) return k;
  const uint64_t budget = ImageMemoryBudget();
  if (fullBytes <= budget) return 1;
  // Partial blocks count as whole ones, so 10 pixels at f = 4 make 3 blocks. When not even the
  // longer side as f fits, the answer stays 1.
  for (uint64_t f = 2; f <= width || f <= height; ++f)
    if (((width + f - 1) / f) * ((height + f - 1) / f) * blockBytes <= budget) return static_cast<uint32_t>(f);
  return 1;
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

#pragma once
// The continuous strip's residency rules that need no window: the memory budgets, the upload
// cap, the decode and draw widths, the layout size of a decoded page and the tile bands.
#include <cstdint>
#include <vector>

namespace views {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kPendingUploadCap = 134217728;  // 128 MiB of decoded pages waiting to upload
constexpr uint32_t kMaxTileRows = 16384;

struct Budget {
  uint64_t bytes = 0;
  const char* label = "";
};

// Budgets for physical memory `phys` (0: unknown) and the value of PELLAVO_WEBTOON_BUDGET_MB
// (null: unset).
void ComputeBudgets(uint64_t phys, const char* env, Budget& ordinary, Budget& solid);
// The per-pass upload cap for the value of PELLAVO_WEBTOON_UPLOAD_MS (null: unset).
double ParseUploadCap(const char* env);
// The budget pair of this process (computed on first use) and the cap.
const Budget& OrdinaryBudget();
const Budget& SolidBudget();

// Decode and draw widths for strip width w.
uint32_t DecodeWidthFor(float w);
uint32_t DrawWidthFor(float w);

// The layout size of a decoded page: the source size when the decode was reduced and keeps
// the source's aspect within 1 % + 2 pixels, else the decoded size.
void LayoutSize(uint32_t width, uint32_t height, uint32_t srcWidth, uint32_t srcHeight, float& w, float& h);

// Row counts of the bands of an image `height` rows tall, at most `limit` rows each.
std::vector<uint32_t> Bands(uint32_t height, uint32_t limit);

}  // namespace views

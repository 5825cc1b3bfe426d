#include "core/decode/avif_convert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/sys/band_pool.h"

namespace vrellcore {

namespace {

constexpr uint64_t kThreadedPixels = 1000000;
constexpr uint32_t kChunkRows = 64;
// Rows converted above and below each chunk and then dropped: chroma upsampling reads the
// neighbouring chroma rows, which a view would otherwise clamp at its edges.
constexpr uint32_t kMarginRows = 4;

struct ViewGuard {
  avifImage* view = avifImageCreateEmpty();
  ~ViewGuard() {
    if (view) avifImageDestroy(view);
  }
};

// Rows [from, to) of the image into rgb, chunk by chunk through a private buffer that holds
// one chunk and its margins.
bool ConvertRows(const avifImage* image, const avifRGBImage& rgb, uint32_t from, uint32_t to) {
  ViewGuard g;
  if (!g.view) return false;
  const uint32_t H = image->height;
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[size_t(rgb.rowBytes) * (kChunkRows + 2 * kMarginRows)]);
  if (!chunk) return false;
  for (uint32_t y = from; y < to; y += kChunkRows) {
    const uint32_t end = std::min(to, y + kChunkRows);
    const uint32_t top = y >= kMarginRows ? y - kMarginRows : 0;
    const uint32_t bottom = std::min(H, end + kMarginRows);
    const avifCropRect rect{0, top, image->width, bottom - top};
    if (avifImageSetViewRect(g.view, image, &rect) != AVIF_RESULT_OK) return false;
    avifRGBImage part = rgb;
    part.height = bottom - top;
    part.pixels = chunk.get();
    if (avifImageYUVToRGB(g.view, &part) != AVIF_RESULT_OK) return false;
    std::memcpy(rgb.pixels + size_t(y) * rgb.rowBytes, chunk.get() + size_t(y - top) * rgb.rowBytes,
                size_t(end - y) * rgb.rowBytes);
  }
  return true;
}

}  // namespace

avifResult AvifYuvToRgbThreaded(const avifImage* image, const avifRGBImage& rgb, int threads) {
  const uint32_t W = image->width, H = image->height;
  const uint32_t bands = static_cast<uint32_t>(std::clamp(threads, 1, 16));
  if (bands < 2 || uint64_t(W) * H < kThreadedPixels || H < 2 * kChunkRows) {
    avifRGBImage whole = rgb;
    return avifImageYUVToRGB(image, &whole);
  }
  // Bands start on chunk boundaries, so every view starts on an even row (4:2:0 needs it).
  const uint32_t chunks = (H + kChunkRows - 1) / kChunkRows;
  const uint32_t perBand = (chunks + bands - 1) / bands;
  std::atomic<bool> ok{true};
  plat::RunBands(bands, [&](size_t b) {
    const uint32_t from = static_cast<uint32_t>(b) * perBand * kChunkRows;
    if (from >= H) return;
    if (!ConvertRows(image, rgb, from, std::min(H, from + perBand * kChunkRows))) ok = false;
  });
  return ok ? AVIF_RESULT_OK : AVIF_RESULT_REFORMAT_FAILED;
}

}  // namespace vrellcore
